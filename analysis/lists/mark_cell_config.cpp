/*
 * Supplies the captions of the two mark cells, from a configuration file or from defaults, and
 * passes them to tasks. InstallMarkCaptions registers a factory for an attachment whose Load
 * copies the captions into the task's context. The configuration is a single object shared by the
 * whole process, read on the first call of MarkCellConfig.
 */
#include "analysis/lists/mark_cell_config.h"

#include <memory>

#include "platform/fs/files.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_attachments.h"

namespace analysis {

// Without the file no name is loaded, and the caption getters fall back on their defaults.
void TMarkCellDetailNameConfig::LoadIfPresent(const std::string &path) {
  if (fs::FileExists(path))
    LoadFromFile(path);
}

std::string TMarkCellDetailNameConfig::ModifiedMarkCaption() const {
  return HasName(ModifiedMarkKey) ? ValueOf(ModifiedMarkKey) : DefaultModifiedMarkCaption;
}

std::string TMarkCellDetailNameConfig::BiMarkCaption() const {
  return HasName(BiMarkKey) ? ValueOf(BiMarkKey) : DefaultBiMarkCaption;
}

namespace {

std::unique_ptr<TMarkCellDetailNameConfig> &MarkConfigSlot() {
  static std::unique_ptr<TMarkCellDetailNameConfig> config;
  return config;
}

// Hands the captions to the task's context when the task opens; the
// cells are looked up again under them.
class TMarkCaptionAttachment : public taskmodel::TTaskAttachment {
public:
  explicit TMarkCaptionAttachment(std::string programDir) : programDir_(std::move(programDir)) {}
  std::string Name() const override { return "MarkCaptions"; }
  void Clear() override {}
  void Load(taskmodel::TTask &task) override {
    const TMarkCellDetailNameConfig &config = MarkCellConfig(programDir_);
    taskmodel::TTaskContext &context = task.Context();
    const std::string modified = config.ModifiedMarkCaption();
    const std::string bi = config.BiMarkCaption();
    // The field is set back only along with a changed caption; under an unchanged one, the field
    // already in the context stays.
    if (context.ModifiedMarkCaption != modified) {
      context.ModifiedMarkCaption = modified;
      context.ModifiedMarkField = "\x01";
    }
    if (context.BiMarkCaption != bi) {
      context.BiMarkCaption = bi;
      context.BiMarkField = "\x01";
    }
  }

private:
  std::string programDir_;
};

} // namespace

// Only the first call's directory counts; later calls return the same object whatever they pass.
// The file name is appended directly, so programDir must end with its separator.
TMarkCellDetailNameConfig &MarkCellConfig(const std::string &programDir) {
  std::unique_ptr<TMarkCellDetailNameConfig> &config = MarkConfigSlot();
  if (!config) {
    config = std::make_unique<TMarkCellDetailNameConfig>();
    config->LoadIfPresent(programDir + MarkConfigFileName);
  }
  return *config;
}

// Never loads anything: the result is null until MarkCellConfig has run.
TMarkCellDetailNameConfig *LoadedMarkCellConfig() {
  return MarkConfigSlot().get();
}

// Calls after the first do nothing, even with another directory, so the attachment is registered
// once. The factory holds its own copy of programDir because it runs after this call has returned.
void InstallMarkCaptions(const std::string &programDir) {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  taskmodel::RegisterTaskAttachment(
      [programDir] { return std::make_unique<TMarkCaptionAttachment>(programDir); });
}

} // namespace analysis
