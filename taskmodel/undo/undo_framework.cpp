/*
 * Carries an operation from its opening to the undo stack, and moves steps between the undo and
 * redo stacks. BeginUndoOperation sets the description and has an item made for it, the Record
 * calls fill that pending item, and EndUndoOperation pushes or discards it, then reports the
 * stacks. Description, pending_ and the two stacks are the state these calls share. Undo and Redo
 * are one Step with the stacks swapped.
 */
#include "taskmodel/undo/undo_framework.h"

#include <algorithm>

#include "platform/rtl/exception.h"
#include "taskmodel/undo/undo_items.h"

namespace taskmodel {

// ListObjects yields the objects to read and AddState takes each as it is now, so this must run
// before Apply changes them. What ListObjects leaves out is missing from the inverse too.
std::unique_ptr<TUndoItem> TUndoItem::MakeInverse() {
  std::unique_ptr<TUndoItem> inverse = NewEmpty();
  inverse->Clear();
  inverse->Description = Description;
  inverse->ClassByte = ClassByte;
  std::vector<TUndoObject> objects;
  ListObjects(objects);
  for (const TUndoObject &object : objects)
    inverse->AddState(object);
  return inverse;
}

void TUndoItem::AddTextStates(std::span<TMainCell *const> cells) {
  for (TMainCell *cell : cells)
    AddState(TUndoObject{cell, nullptr, nullptr, true});
}

// The test runs both ways: "属性" is part of "表元属性" and of "任务属性", so both item classes accept it
// and the order of registration decides. An empty description fits any name; BeginOperation and
// Pending turn it away beforehand.
bool UndoNameMatch(std::string_view description, const std::vector<std::string> &names) {
  for (const std::string &name : names)
    if (name.find(description) != std::string::npos ||
        description.find(name) != std::string_view::npos)
      return true;
  return false;
}

TundoFactory::TundoFactory() {
  RegisterUndoItemClasses(*this);
}

void TundoFactory::Push(std::vector<std::unique_ptr<TUndoItem>> &stack,
                        std::unique_ptr<TUndoItem> item) {
  // At 20 items the oldest goes first, leaving 19, so the push ends at 20 again.
  if (static_cast<int>(stack.size()) >= kUndoLimit)
    stack.erase(stack.begin());
  stack.push_back(std::move(item));
}

void TundoFactory::StacksChanged() {
  if (OnStacksChanged)
    OnStacksChanged(!undo_.empty(), !redo_.empty());
}

void TundoFactory::BeginOperation() {
  if (Description.empty())
    throw rtl::Exception(UndoNoDescriptionText);
  std::unique_ptr<TUndoItem> item = CreateItemFor(Description);
  if (!item) {
    // The text is built before Description is cleared; the clearing leaves no operation open after
    // the exception.
    const std::string text = UndoUnknownOperationText + Description;
    Description.clear();
    throw rtl::Exception(text);
  }
  item->Description = Description;
  pending_ = std::move(item);
}

void TundoFactory::Commit() {
  if (!pending_)
    return;
  Push(undo_, std::move(pending_));
  // A new edit ends the history that was undone: redoing it now would
  // write old states over this edit.
  redo_.clear();
  Description.clear();
}

void TundoFactory::Cancel() {
  pending_.reset();
  Description.clear();
}

void TundoFactory::Step(std::vector<std::unique_ptr<TUndoItem>> &from,
                        std::vector<std::unique_ptr<TUndoItem>> &to) {
  if (from.empty())
    return;
  std::unique_ptr<TUndoItem> item = std::move(from.back());
  from.pop_back();
  // The inverse comes first: after Apply the live objects hold the restored states, and the way
  // back would be lost.
  Push(to, item->MakeInverse());
  item->Apply();
  StacksChanged();
}

void TundoFactory::Undo() {
  Step(undo_, redo_);
}

void TundoFactory::Redo() {
  Step(redo_, undo_);
}

void TundoFactory::Clear() {
  undo_.clear();
  redo_.clear();
  pending_.reset();
  Description.clear();
}

std::vector<TUndoObject> TundoFactory::NextObjects(bool undo) const {
  const std::vector<std::unique_ptr<TUndoItem>> &stack = undo ? undo_ : redo_;
  std::vector<TUndoObject> objects;
  if (!stack.empty())
    stack.back()->ListObjects(objects);
  return objects;
}

void TundoFactory::DropSteps(const std::function<bool(const TUndoObject &)> &gone) {
  const auto holds = [&gone](const std::unique_ptr<TUndoItem> &item) {
    std::vector<TUndoObject> objects;
    item->ListObjects(objects);
    // One match drops the whole step, its other objects included.
    return std::any_of(objects.begin(), objects.end(), gone);
  };
  const std::size_t before = undo_.size() + redo_.size();
  std::erase_if(undo_, holds);
  std::erase_if(redo_, holds);
  if (undo_.size() + redo_.size() != before)
    StacksChanged();
}

void TundoFactory::SetTask(TTask *task) {
  Task = task;
  Clear();
}

void TundoFactory::RegisterItemClass(TUndoItemClass itemClass, bool first) {
  // Inserting at the front shifts the indexes, and a new class may win a description that another
  // served so far. The largest size_t fails the range test in CreateItemFor and forces a fresh
  // search.
  lastClass_ = static_cast<std::size_t>(-1);
  if (first)
    classes_.insert(classes_.begin(), std::move(itemClass));
  else
    classes_.push_back(std::move(itemClass));
}

std::unique_ptr<TUndoItem> TundoFactory::CreateItemFor(std::string_view description) const {
  if (lastClass_ < classes_.size() && description == lastDescription_)
    return classes_[lastClass_].Create();
  for (std::size_t i = 0; i < classes_.size(); ++i)
    if (classes_[i].Accepts(description)) {
      lastDescription_ = description;
      lastClass_ = i;
      return classes_[i].Create();
    }
  return nullptr;
}

TUndoItem *TundoFactory::Pending() {
  if (Description.empty())
    return nullptr;
  // Setting Description alone is enough to open an operation: its item is then made at the first
  // record. With no class for it nothing is recorded, where BeginOperation raises.
  if (!pending_) {
    pending_ = CreateItemFor(Description);
    if (!pending_)
      return nullptr;
    pending_->Description = Description;
  }
  return pending_.get();
}

void TundoFactory::Record(const TUndoObject &object) {
  if (TUndoItem *item = Pending())
    item->AddState(object);
}

void TundoFactory::RecordTexts(std::span<TMainCell *const> cells) {
  if (TUndoItem *item = Pending(); item && !cells.empty())
    item->AddTextStates(cells);
}

TundoFactory &GetUndoFactory() {
  static TundoFactory factory;
  return factory;
}

void BeginUndoOperation(const std::string &description) {
  TundoFactory &factory = GetUndoFactory();
  factory.Description = description;
  factory.BeginOperation();
}

void RecordUndoState(const TUndoObject &object) {
  GetUndoFactory().Record(object);
}

void RecordUndoTexts(std::span<TMainCell *const> cells) {
  GetUndoFactory().RecordTexts(cells);
}

void EndUndoOperation(bool commit) {
  TundoFactory &factory = GetUndoFactory();
  if (commit)
    factory.Commit();
  else
    factory.Cancel();
  factory.StacksChanged();
}

} // namespace taskmodel
