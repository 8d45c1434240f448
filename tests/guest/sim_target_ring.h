/* The ring of the kernel's user-space SCSI target (TCMU), read in C: the
 * kernel's header linux/target_core_user.h is written for C. The guest's
 * simulated-drive target (sim_target.cpp) answers the commands. */
#ifndef SIM_TARGET_RING_H
#define SIM_TARGET_RING_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_TARGET_SENSE_LENGTH 96

/* One SCSI command of the ring. The data holds what the kernel sent (data
 * out) and receives what the answer puts there (data in). */
struct simTargetCommand
{
    const uint8_t* cdb;
    size_t cdbLength;
    uint8_t* data;
    size_t dataLength;
    /* The answer. */
    uint8_t status;
    uint8_t sense[SIM_TARGET_SENSE_LENGTH];
    size_t senseLength;
    int dataIn;             /* the data goes back to the kernel */
    uint32_t transferred;   /* bytes of data in */
};

typedef void (*simTargetAnswer)(void* context, struct simTargetCommand* command);

/* 0 when the mapped area starts with a mailbox of the version this reader knows. */
int sim_Target_Check_Mailbox(const uint8_t* base);
/* Answers every entry between the ring's tail and head: 1 when any was
 * taken, 0 when none, -1 when memory ran out. */
int sim_Target_Serve_Ring(uint8_t* base, simTargetAnswer answer, void* context);

#ifdef __cplusplus
}
#endif

#endif
