// Compiled with the include folders of one transport layer: a header the
// layer may not see makes this fail to build (see CMakeLists.txt).
#include TESSALY_PROBE_HEADER

int tessaly_Layering_Probe()
{
    return 0;
}
