/*
 * Defines the parser's shared settings and the values they start with.
 */
#include "parser_globals.h"

namespace tessaly_parser
{
int g_verbosity = 1;
int g_metricOutput = 0;
bool g_parserUnderscoreNames = false;
} // namespace tessaly_parser
