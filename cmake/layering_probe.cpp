// Compiled with the include folders of one layer: a header the layer may not
// see makes this fail to build (see tessaly_add_layering_probe).
#include TESSALY_PROBE_HEADER

int tessaly_Layering_Probe()
{
    return 0;
}
