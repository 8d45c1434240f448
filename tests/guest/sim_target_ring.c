/* The TCMU command ring (see sim_target_ring.h). The mapped area starts with
 * the mailbox; the ring's entries and the data buffers they point to (iov
 * bases are offsets into the area) follow. */
#include "sim_target_ring.h"

#include <stdlib.h>
#include <string.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic" /* the header's zero-length iov array */
#include <linux/target_core_user.h>
#pragma GCC diagnostic pop

/* The length of a CDB by its operation code's group, as the kernel counts it. */
static size_t cdb_Length(const uint8_t* cdb)
{
    /* The top three bits of the operation code pick the group: 88h >> 5 is 4, so 16 bytes. 7Fh is
       the variable-length form, whose byte 7 counts the bytes after the first 8. */
    static const size_t byGroup[8] = {6, 10, 10, 12, 16, 12, 10, 10};
    return cdb[0] == 0x7F ? 8 + (size_t)cdb[7] : byGroup[cdb[0] >> 5];
}

int sim_Target_Check_Mailbox(const uint8_t* base)
{
    const struct tcmu_mailbox* mailbox = (const struct tcmu_mailbox*)base;
    /* The entry layout read below depends on this version, so the check has to pass before the
       ring is served. */
    return mailbox->version == TCMU_MAILBOX_VERSION ? 0 : -1;
}

/* Gathers the entry's data, has the command answered, scatters the data back
 * and writes the response over the request. */
static int answer_Entry(uint8_t* base, int readLength, struct tcmu_cmd_entry* entry, simTargetAnswer answer,
                        void* context)
{
    /* Holds the longest CDB cdb_Length can give, 8 + 255 = 263 bytes. */
    uint8_t cdb[264];
    const uint8_t* cdbAt = base + entry->req.cdb_off;
    const size_t cdbLength = cdb_Length(cdbAt);
    memcpy(cdb, cdbAt, cdbLength);
    const uint32_t pieceCount = entry->req.iov_cnt;
    /* Asks for at least one element, as calloc of nothing may return NULL, which would pass for
       running out of memory. */
    struct iovec* pieces = calloc(pieceCount != 0 ? pieceCount : 1, sizeof(struct iovec));
    if (pieces == NULL)
    {
        return -1;
    }
    memcpy(pieces, (const uint8_t*)entry + offsetof(struct tcmu_cmd_entry, req.iov), pieceCount * sizeof(struct iovec));
    size_t total = 0;
    for (uint32_t i = 0; i < pieceCount; ++i)
    {
        total += pieces[i].iov_len;
    }
    uint8_t* data = calloc(total != 0 ? total : 1, 1);
    if (data == NULL)
    {
        free(pieces);
        return -1;
    }
    /* Lays the pieces end to end: with pieces of 4096 and 512 bytes, the second starts at offset
       4096 of data. */
    size_t offset = 0;
    for (uint32_t i = 0; i < pieceCount; ++i)
    {
        memcpy(data + offset, base + (uintptr_t)pieces[i].iov_base, pieces[i].iov_len);
        offset += pieces[i].iov_len;
    }

    struct simTargetCommand command;
    memset(&command, 0, sizeof(command));
    command.cdb = cdb;
    command.cdbLength = cdbLength;
    command.data = total != 0 ? data : NULL;
    command.dataLength = total;
    answer(context, &command);

    /* Data goes back in the order it was gathered; for a data-out command the kernel's buffers
       stay as they were. */
    if (command.dataIn)
    {
        offset = 0;
        for (uint32_t i = 0; i < pieceCount; ++i)
        {
            memcpy(base + (uintptr_t)pieces[i].iov_base, data + offset, pieces[i].iov_len);
            offset += pieces[i].iov_len;
        }
    }
    free(data);
    free(pieces);

    /* Request and response share the same storage, so this wipes the request; nothing may read
       entry->req from here on. */
    memset(&entry->rsp, 0, sizeof(entry->rsp));
    entry->rsp.scsi_status = command.status;
    memcpy(entry->rsp.sense_buffer, command.sense,
           command.senseLength < TCMU_SENSE_BUFFERSIZE ? command.senseLength : TCMU_SENSE_BUFFERSIZE);
    /* Only a kernel that announced the capability is given a read length. With 4 bytes moved of
       252 asked for, read_len is 4 and the other 248 become the residual. */
    if (readLength && command.dataIn)
    {
        entry->hdr.uflags |= TCMU_UFLAG_READ_LEN;
        entry->rsp.read_len = command.transferred < total ? command.transferred : (uint32_t)total;
    }
    return 0;
}

/* Takes entries until the tail meets the head. Returns 1 if it took any, 0 if the ring was empty,
   -1 if memory ran out, with the tail still at the unanswered entry. */
int sim_Target_Serve_Ring(uint8_t* base, simTargetAnswer answer, void* context)
{
    struct tcmu_mailbox* mailbox = (struct tcmu_mailbox*)base;
    volatile uint32_t* head = (volatile uint32_t*)(base + offsetof(struct tcmu_mailbox, cmd_head));
    volatile uint32_t* tail = (volatile uint32_t*)(base + offsetof(struct tcmu_mailbox, cmd_tail));
    const int readLength = (mailbox->flags & TCMU_MAILBOX_FLAG_CAP_READ_LEN) != 0;
    int took = 0;
    for (;;)
    {
        const uint32_t at = *tail;
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        if (at == *head)
        {
            return took;
        }
        /* Keeps the entry from being read before the head that announced it. */
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        struct tcmu_cmd_entry* entry = (struct tcmu_cmd_entry*)(base + mailbox->cmdr_off + at);
        switch (tcmu_hdr_get_op(entry->hdr.len_op))
        {
        /* Padding fills the ring's end where the next command would not fit; it is only stepped
           over. */
        case TCMU_OP_PAD: break;
        case TCMU_OP_CMD:
            if (answer_Entry(base, readLength, entry, answer, context) != 0)
            {
                return -1;
            }
            break;
        default: entry->hdr.uflags |= TCMU_UFLAG_UNKNOWN_OP; break;
        }
        /* The response must be visible before the tail moves past it, since that hands the entry
           back to the kernel. The tail wraps: in a ring of 65536 bytes, 65472 + 64 gives 0. */
        __atomic_thread_fence(__ATOMIC_RELEASE);
        *tail = (at + tcmu_hdr_get_len(entry->hdr.len_op)) % mailbox->cmdr_size;
        took = 1;
    }
}
