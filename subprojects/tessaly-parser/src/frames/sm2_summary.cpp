/*
 * Builds the SM2 summary object, which announces its name only at a verbosity above 2, and
 * allocates the value-initialised record that printing requires.
 */
#include "sm2_summary.h"

#include <cstdio>

#include "parser_globals.h"

namespace tessaly_parser
{
CSM2SUMMARY::CSM2SUMMARY() : CSM2SUMMARY(true) {}

CSM2SUMMARY::CSM2SUMMARY(bool announce) : m_name("SM2 Summary"), m_status(STATUS_NOT_SUPPORTED)
{
    if (announce && g_verbosity > 2)
    {
        std::printf("%s \n", m_name.c_str());
    }
}

int CSM2SUMMARY::init_Summary_Data()
{
    m_pSummaryData = std::make_shared<sm2SummaryData>();
    return STATUS_SUCCESS;
}
} // namespace tessaly_parser
