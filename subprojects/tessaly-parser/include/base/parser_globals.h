// Process-wide settings of the log parsers.
#pragma once

namespace tessaly_parser
{
// Verbosity of the parser classes' diagnostic lines (1 at start).
extern int g_verbosity;
// 1 selects metric-style JSON nodes in the parsers that offer them; any other
// value the report style (0 at start).
extern int g_metricOutput;
// Labels of counter items in underscore form: blanks become underscores and
// letters lower case (off at start).
extern bool g_parserUnderscoreNames;
} // namespace tessaly_parser
