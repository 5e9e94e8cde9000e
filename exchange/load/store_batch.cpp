/*
 * Puts several tables into kept batches so that their writes end or are undone together. Hold
 * opens a batch per table and switches off its engine's automatic unlocking; Commit and RollBack
 * walk the held tables and then call Release. Both empty the list, so the destructor undoes only
 * what neither has ended.
 */
#include "exchange/load/store_batch.h"

#include <algorithm>
#include <filesystem>

#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/rtl/exception.h"
#include "taskmodel/tables/rp_dataset.h"

namespace exchange::load {

TStoreBatch::~TStoreBatch() {
  RollBack();
}

void TStoreBatch::Hold(taskmodel::TRpDataset &table) {
  if (!table.Active() || std::find(held_.begin(), held_.end(), &table) != held_.end())
    return;
  xbase::Code4 &engine = table.Engine();
  // Saved once per engine: a second table of the same engine would record auNone as the setting to
  // restore.
  if (std::none_of(engines_.begin(), engines_.end(),
                   [&](const auto &kept) { return kept.first == &engine; })) {
    engines_.emplace_back(&engine, engine.AutoUnlock);
    engine.AutoUnlock = xbase::TAutoUnlock::auNone;
  }
  if (folder_.empty())
    folder_ = fs::ToNative(fs::MakeTempFolder("load"));
  const std::filesystem::path copies =
      std::filesystem::path(folder_) / std::to_string(held_.size() + 1);
  std::filesystem::create_directory(copies);
  // The refused table is not in held_ yet; those held earlier stay so until RollBack or
  // destruction.
  if (!table.BeginKeptBatch(fs::FromNative(copies.string())))
    throw rtl::Exception(StoreTableBusyText + table.FileName());
  held_.push_back(&table);
}

void TStoreBatch::Commit() {
  std::string failure;
  // A failing table does not keep the others from ending; the first message is raised after
  // Release.
  for (taskmodel::TRpDataset *table : held_)
    try {
      if (table->Active())
        table->EndBatch();
    } catch (const rtl::Exception &e) {
      if (failure.empty())
        failure = e.Message;
    }
  held_.clear();
  Release();
  if (!failure.empty())
    throw rtl::Exception(failure);
}

std::string TStoreBatch::RollBack() {
  std::string failure;
  for (auto table = held_.rbegin(); table != held_.rend(); ++table)
    try {
      if ((*table)->Active())
        (*table)->RollBackBatch();
    } catch (const rtl::Exception &e) {
      if (failure.empty())
        failure = e.Message;
    }
  held_.clear();
  Release();
  return failure;
}

void TStoreBatch::Release() {
  for (const auto &[engine, unlock] : engines_)
    engine->AutoUnlock = unlock;
  engines_.clear();
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec); // best effort: the copies are ours alone
    folder_.clear();
  }
}

void RethrowWithRollBackText(const std::string &undone) {
  if (undone.empty())
    throw;
  // Rethrown to reach its message; an exception of another type passes on without the added text.
  try {
    throw;
  } catch (const rtl::Exception &e) {
    throw rtl::Exception(e.Message + "\r\n" + undone);
  }
}

} // namespace exchange::load
