// The undo framework: one undo stack and one redo stack of undo items for
// the program. An item records the states of some objects before an
// operation; applying it writes those states back. Undoing first records
// the objects' present states in a new item of the same class (its
// inverse), which goes onto the redo stack; redoing is the same the other
// way round.
//
// The framework knows no object kind: item classes register with a test
// of the operation names they serve (undo_items.h holds those of cells).
//
// Invariants: each stack holds at most kUndoLimit items, the oldest
// dropped first; an operation is open exactly while Description is not
// empty, and only then does RecordUndoState record anything; committing an
// operation empties the redo stack, so a redo can never write an undone
// state over a newer edit. Life cycle: one factory for the program,
// emptied when the workbook gets its task (SetTask) and at every posting
// (Clear).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace taskmodel {

class TMainCell;
class TReport;
class TTask;

inline constexpr int kUndoLimit = 20;
inline constexpr const char *UndoNoDescriptionText = "Discript not fill!";
inline constexpr const char *UndoUnknownOperationText = "Can not recognise Operation:";

// An object whose state an item records: a cell, a report or a task. A
// cell recorded with TextOnly is about to change its text alone: the cell
// items keep only its text, and give it back as such for the inverse.
// Other is an object of a kind the framework does not know (the design
// program's task), which only the item classes of its program take.
struct TUndoObject {
  TMainCell *Cell = nullptr;
  TReport *Report = nullptr;
  TTask *Task = nullptr;
  bool TextOnly = false;
  void *Other = nullptr;
  bool operator==(const TUndoObject &) const = default;
};

class TUndoItem {
public:
  virtual ~TUndoItem() = default;
  // Records the object's present state; raises for an object the class
  // does not take.
  virtual void AddState(const TUndoObject &object) = 0;
  // Records the texts of many cells, as AddState of each with TextOnly; a
  // class may take them in one go.
  virtual void AddTextStates(std::span<TMainCell *const> cells);
  virtual void Clear() = 0;
  // The live objects whose states the item holds.
  virtual void ListObjects(std::vector<TUndoObject> &objects) = 0;
  // Writes the recorded states back and refreshes their display.
  virtual void Apply() = 0;
  // An empty item of the same class.
  virtual std::unique_ptr<TUndoItem> NewEmpty() const = 0;

  // The objects' present states in a new item of this class.
  std::unique_ptr<TUndoItem> MakeInverse();

  std::string Description;
  std::uint8_t ClassByte = 0;
};

// A registered item class: whether it serves an operation name, and its
// constructor.
struct TUndoItemClass {
  std::function<bool(std::string_view)> Accepts;
  std::function<std::unique_ptr<TUndoItem>()> Create;
};

// One of the names is part of the description, or the description part of
// one of them.
bool UndoNameMatch(std::string_view description, const std::vector<std::string> &names);

class TundoFactory {
public:
  TundoFactory();

  // Raises UndoNoDescriptionText for an empty description and
  // UndoUnknownOperationText + description when no class serves it;
  // otherwise drops any pending item and opens the operation.
  void BeginOperation();
  // Pushes the pending item (nothing without one) and empties the redo
  // stack.
  void Commit();
  void Cancel();
  void Undo();
  void Redo();
  int UndoCount() const { return static_cast<int>(undo_.size()); }
  int RedoCount() const { return static_cast<int>(redo_.size()); }
  // The steps' descriptions, newest first (the undo and redo drop-downs).
  std::vector<std::string> UndoDescriptions() const { return Descriptions(undo_); }
  std::vector<std::string> RedoDescriptions() const { return Descriptions(redo_); }
  void Clear();
  // The objects the next undo (redo) step writes back; none while its stack
  // is empty.
  std::vector<TUndoObject> NextObjects(bool undo) const;
  // Drops every kept step, on either stack, that holds an object `gone`
  // accepts (its owner is about to be freed); the stacks are told.
  void DropSteps(const std::function<bool(const TUndoObject &)> &gone);
  void SetTask(TTask *task);
  // A class registered first is asked before those registered earlier: a
  // program's own names then win over a shorter name of the runtime's that
  // they contain.
  void RegisterItemClass(TUndoItemClass itemClass, bool first = false);
  // The first registered class that serves the description; nullptr.
  std::unique_ptr<TUndoItem> CreateItemFor(std::string_view description) const;
  // Adds the object's state to the open operation.
  void Record(const TUndoObject &object);
  // Adds the texts of the cells to the open operation.
  void RecordTexts(std::span<TMainCell *const> cells);
  // Tells OnStacksChanged what the stacks now allow.
  void StacksChanged();

  std::string Description;
  TTask *Task = nullptr;
  // The main window enables its Undo and Redo actions.
  std::function<void(bool canUndo, bool canRedo)> OnStacksChanged;
  // Report or task properties were put back: the main window rebuilds its
  // caption.
  std::function<void()> OnPropertiesRestored;

private:
  static std::vector<std::string>
  Descriptions(const std::vector<std::unique_ptr<TUndoItem>> &stack) {
    std::vector<std::string> texts;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
      texts.push_back((*it)->Description);
    return texts;
  }
  static void Push(std::vector<std::unique_ptr<TUndoItem>> &stack, std::unique_ptr<TUndoItem> item);
  // Takes the newest item of `from`, pushes its inverse onto `to` and
  // applies it.
  void Step(std::vector<std::unique_ptr<TUndoItem>> &from,
            std::vector<std::unique_ptr<TUndoItem>> &to);
  // The open operation's item, made on first use; nullptr when no
  // operation is open or no class serves it.
  TUndoItem *Pending();

  std::vector<std::unique_ptr<TUndoItem>> undo_;
  std::vector<std::unique_ptr<TUndoItem>> redo_;
  std::vector<TUndoItemClass> classes_;
  // The class that served the last description asked for: an edit opens
  // the same operation again and again. A class's test depends on the
  // description alone.
  mutable std::string lastDescription_;
  mutable std::size_t lastClass_ = static_cast<std::size_t>(-1);
  std::unique_ptr<TUndoItem> pending_;
};

// The program's factory; the cell items are registered when it is made.
TundoFactory &GetUndoFactory();
void BeginUndoOperation(const std::string &description);
// Records the state in the open operation; nothing when none is open.
void RecordUndoState(const TUndoObject &object);
inline void RecordUndoState(TMainCell &cell) {
  RecordUndoState(TUndoObject{&cell, nullptr, nullptr});
}
// Records the cell's text alone: the caller changes nothing else of it in
// the operation.
inline void RecordUndoText(TMainCell &cell) {
  RecordUndoState(TUndoObject{&cell, nullptr, nullptr, true});
}
// The same for many cells at once (a fill or a replacement over a block),
// each cell once.
void RecordUndoTexts(std::span<TMainCell *const> cells);
void EndUndoOperation(bool commit);

} // namespace taskmodel
