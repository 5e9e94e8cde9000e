// The journal of a change of unit codes across report tables: written into
// the task folder before the first value changes, removed when the change
// is whole (or wholly undone). A program stopped in between (killed, power
// lost) leaves it, and the next opening of the task puts every value back,
// so the tables hold all of the old codes or all of the new ones.
//
// File "UnitRecode-<pid>-<n>.jnl" in the task folder, text in bytes:
//   line 1      "UNITRECODE 1"
//   per value   "E <record number> " then four counted texts
//               "<byte count>:<bytes>" (table, field, old value, new
//               value) one after another, then LF; the table path is
//               relative to the folder (a table elsewhere is refused
//               when writing, and a journal naming one is damaged)
//   per record  "D <record number> " then the counted table: a record
//               the change deletes (put back by recalling it)
//   per key     "A <record count> " then four counted texts (table,
//               BBQ, USERID, BTYPE): the change appends records of that
//               key past the count (put back by deleting the records past
//               it that hold the key, so others' appends stay)
//   last line   "END"
// It is written whole as "<name>.tmp", synced and renamed, so a journal
// that exists is complete. Its writer holds a write lock on it for as long
// as the change runs: a journal whose lock can be taken belongs to a
// writer that stopped. A ".tmp" file without a lock belongs to a change
// that never began and is dropped.
//
// Rolling back goes from the last line to the first and is repeatable: a
// value is put back only where the record still holds the new value, a
// record recalled only while it is deleted, and an appended one deleted
// only while it is live.
//
// Power cuts: the tables' writes are not synced one by one, so Finish
// syncs every table the journal names (with its memo file and index)
// before the journal goes; a table that cannot be synced keeps the journal
// for the next opening to roll back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace taskmodel {

class TRpDataset;

inline constexpr const char *RecodeJournalPrefix = "UnitRecode-";
inline constexpr const char *RecodeJournalDamagedText = "单位代码修改日志已损坏，无法恢复：";

struct TRecodeJournalEdit {
  std::string Table; // the table's file name as opened
  long RecNo = 0;
  std::string Field;
  std::string OldValue;
  std::string NewValue;
};

// What a change does to the records of one key of a table when it
// replaces them: the live records it deletes, and the records of the key
// it appends past the table's record count before it began.
struct TRecodeJournalRows {
  std::string Table; // the table's file name as opened
  std::vector<long> Deleted;
  long AppendedAfter = -1; // -1: it appends none
  std::string Bbq, UnitId, Btype;
};

// Puts back what the change did to the records of `rows` in the open
// table (appended ones deleted, then deleted ones recalled), as a
// rollback does; through the writer's own handle when it undoes a change
// that failed.
void RollBackJournalRows(TRpDataset &table, const TRecodeJournalRows &rows);

class TRecodeJournal {
public:
  // Writes the journal into the folder and holds it; raises when it cannot
  // be written (nothing has changed then). The edits are written first,
  // then the rows.
  TRecodeJournal(const std::string &folder, const std::vector<TRecodeJournalEdit> &edits,
                 const std::vector<TRecodeJournalRows> &rows = {});
  // Lets go of the journal; unless Finish ran, the file stays for the next
  // opening to roll back.
  ~TRecodeJournal();
  TRecodeJournal(const TRecodeJournal &) = delete;
  TRecodeJournal &operator=(const TRecodeJournal &) = delete;

  // The change is whole or wholly undone: the tables are synced and the
  // journal goes.
  void Finish();

private:
  std::string native_;
  std::vector<std::string> tables_; // as opened, each once
  int fd_ = -1;
};

// Rolls back the journals that stopped writers left in the folder (a
// journal whose writer still runs is left alone); the number rolled back.
// Raises RecodeJournalDamagedText with the file for a damaged journal,
// which stays, and the table's error when a table cannot be written.
int RollBackUnitRecodes(const std::string &folder);

// Whether the path's last name is a journal's or its temporary's (ASCII
// case ignored, "\" or "/" between names).
bool IsRecodeJournalName(std::string_view path);

} // namespace taskmodel
