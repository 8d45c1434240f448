// Process-wide settings of the log parsers.
#pragma once

namespace tessaly_parser
{
// Verbosity of the parser classes' diagnostic lines (1 at start).
extern int g_verbosity;
// 1 selects metric-style JSON nodes in the parsers that offer them; any other
// value the report style (0 at start).
extern int g_metricOutput;
// Counter items of the reports take their labels in underscore form (blanks
// to underscores, letters to lower case); false at start.
extern bool g_parserUnderscoreNames;
} // namespace tessaly_parser
