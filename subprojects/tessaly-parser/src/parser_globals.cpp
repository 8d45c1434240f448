/*
 * Defines the shared output settings; verbosity starts at 1, below the 2 at which CLog reports a
 * load.
 */
#include "parser_globals.h"

namespace tessaly_parser
{
int g_verbosity = 1;
int g_metricOutput = 0;
} // namespace tessaly_parser
