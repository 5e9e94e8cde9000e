#include "reports/forms/publish_browser_module.h"

#include <QPluginLoader>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <filesystem>

#include "common/files/file_paths.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/qstring_codec.h"
#include "reports/forms/publish_external.h"
#include "reports/forms/publish_forms.h"

namespace reports {

namespace {

std::string &ModuleFolder() {
  static std::string folder;
  return folder;
}

// The module's browser seen as the wizard's: the module's view filling it.
class TModulePublishBrowser : public TPublishBrowser {
public:
  TModulePublishBrowser(IPublishBrowserModule &module, IPublishHost &host, QWidget *parent)
      : TPublishBrowser(parent), module_(module) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = module_.MakeView(new TPublishExternal(host, this), this);
    layout->addWidget(view_);
  }
  void Navigate(const QString &url) override { module_.Navigate(view_, url); }
  void Stop() override { module_.Stop(view_); }

private:
  IPublishBrowserModule &module_;
  QWidget *view_ = nullptr;
};

// Loaded once; a failure is kept and said again on each try, without
// loading again.
IPublishBrowserModule *LoadModule(std::string &fault) {
  static IPublishBrowserModule *module = nullptr;
  static std::string failure;
  if (module || !failure.empty()) {
    fault = failure;
    return module;
  }
  const std::string path =
      common::IncludeTrailingBackslash(ModuleFolder()) + PublishBrowserModuleFile;
  const std::string native = fs::ToNative(path);
  // Shown as the file system spells it, the way the clerk would look for it.
  const std::string shown = gbk::FromUtf8(native);
  if (!std::filesystem::is_regular_file(native)) {
    failure = "没有找到网页浏览模块" + shown + "。";
  } else {
    // The loader is left loaded for the process's life: its views may
    // outlive any one wizard.
    auto *loader = new QPluginLoader(QString::fromUtf8(native.c_str()));
    QObject *instance = loader->instance();
    module = instance ? qobject_cast<IPublishBrowserModule *>(instance) : nullptr;
    if (!module)
      failure = "网页浏览模块" + shown + "无法载入：" + gbk::FromQString(loader->errorString());
  }
  fault = failure;
  return module;
}

TPublishBrowser *MakeModuleBrowser(IPublishHost &host, QWidget *parent, std::string &fault) {
  IPublishBrowserModule *module = LoadModule(fault);
  return module ? new TModulePublishBrowser(*module, host, parent) : nullptr;
}

} // namespace

void InstallPublishBrowserModule(const std::string &folder) {
  ModuleFolder() = folder;
  SetPublishBrowserMaker(&MakeModuleBrowser);
}

} // namespace reports
