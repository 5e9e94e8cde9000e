/*
 * Builds the engine folders and layer orders once, on the first call, and hands out the same
 * constant table from then on.
 */
#include "tests/layering/engine_layers.h"

namespace layering {

const EngineLayers &EngineLayersOfTree() {
  // Static, so the returned reference stays valid after the call. Rows run upwards: sheet/model
  // comes before sheet because sheet is the higher layer.
  static const EngineLayers layers = {
      {"calc", "sheet/model", "exchange", "analysis", "totals", "reports", "datatools", "import",
       "designer/model", "designer/formula", "designer/common", "designer/surface"},
      {
          {"calc", "calc/forms"},
          {"sheet/model", "sheet"},
          {"units", "units/forms"},
          {"exchange", "exchange/forms"},
          {"analysis", "analysis/forms", "totals", "reports", "datatools", "import"},
          // The design program: its headless libraries, then its windows.
          {"designer/model", "designer/formula", "designer/common", "designer/surface",
           "designer/model/forms", "designer/formula/forms", "designer/editor", "designer/shell"},
      }};
  return layers;
}

} // namespace layering
