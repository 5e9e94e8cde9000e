// "旋转": rows and columns of a dynamic analysis's sheet change places.
#pragma once

namespace analysis {
class TdynamicAnalyseObj;
}
namespace sheet::model {
class TBookModel;
}

namespace reports {

// Toggles the analysis's rotation and builds its sheet afresh in the
// workbook (the old sheet and report go first, the new one is shown and
// computed). A build that fails puts the rotation back, rebuilds the
// sheet as it was, and raises the failure. The rotation is stored with
// the analysis's definition.
void RotateAnalysis(sheet::model::TBookModel &book, analysis::TdynamicAnalyseObj &object);

} // namespace reports
