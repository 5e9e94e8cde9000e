// The xBase engine object: the settings every table opened through it
// follows (sharing, lock retries, unlocking, deleted-record skipping) and
// the engine's pending error code.
//
// Errors that the engine only records (it shows no boxes) stay pending in
// errorCode until a caller reads and resets it; a later error overwrites an
// earlier one. The engine keeps a list of its open tables so that the
// automatic unlock mode "all" can release every table's locks before a new
// lock is placed. Tables unregister themselves when they close.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace xbase {

class Data4;

// Return codes of the engine calls (positive: a result, not an error).
inline constexpr int r4success = 0;
inline constexpr int r4found = 1;
inline constexpr int r4after = 2;
inline constexpr int r4eof = 3;
inline constexpr int r4bof = 4;
inline constexpr int r4entry = 5;
inline constexpr int r4unique = 20;
inline constexpr int r4uniqueContinue = 25;
inline constexpr int r4locked = 50;
inline constexpr int r4noOpen = 70;

// Error codes (negative); they also become the pending error code.
inline constexpr int e4close = -10;
inline constexpr int e4create = -20;
inline constexpr int e4lock = -50;
inline constexpr int e4open = -60;
inline constexpr int e4read = -70;
inline constexpr int e4remove = -80;
inline constexpr int e4write = -120;
inline constexpr int e4data = -200;
inline constexpr int e4fieldName = -210;
inline constexpr int e4fieldType = -220;
inline constexpr int e4recordLen = -230;
inline constexpr int e4append = -240;
inline constexpr int e4memoCorrupt = -320;
inline constexpr int e4unique = -340;
inline constexpr int e4parm = -930;

// The nulls member of a field definition: null values allowed.
inline constexpr int r4null = 190;

// Automatic unlocking before a new lock is placed.
enum class TAutoUnlock { auNone, auData, auAll };

class Code4 {
public:
  Code4() = default;
  Code4(const Code4 &) = delete;
  Code4 &operator=(const Code4 &) = delete;
  ~Code4();

  // Settings (read when a table opens or locks).
  int LockAttempts = 5; // tries per lock; -1 waits for ever
  int LockDelay = 100;  // hundredths of a second between tries
  bool LockEnforce = false;
  TAutoUnlock AutoUnlock = TAutoUnlock::auAll;
  bool Exclusive = false;
  bool ReadOnly = false;
  bool SkipDeleted = false; // top/bottom/skip pass over deleted records
  bool Safety = false;      // creating over an existing file fails
  bool AutoOpen = true;     // opening a table opens its production index
  int MemoBlockSize = 64;
  int DefaultUnique = r4uniqueContinue;
  // Layout of created tables: 30 FoxPro 3.0 (null flags, backlink), 26
  // FoxPro 2.6 (neither; types C, N, F, D, L, M and G only).
  int Compatibility = 30;
  // Compatibility of the table component: B counted among the memo types.
  bool MemoTypesIncludeB = false;

  // What opening a table that was left open for writing (a power cut, a
  // stopped program) found and mended, one text per finding, newest last;
  // the caller shows them. Opens add to it; the caller clears it.
  std::vector<std::string> Recovered;
  // Called when an open has added to Recovered, so that a program can
  // tell the clerk once for all the tables one command opened.
  std::function<void()> OnRecovered;

  // Pending error: the code and the text that goes with it.
  int errorCode = 0;
  std::string errorText;

  // Records an error (the newest one wins) and returns its code.
  int Error(int code, std::string text);
  // Reads the pending code and resets it to the given value.
  int ErrorCodeSet(int value);

  // Tables currently open through this engine, for the automatic unlock.
  const std::vector<Data4 *> &OpenTables() const { return open_; }
  void Register(Data4 *table);
  void Unregister(Data4 *table);
  // Releases every lock of every open table.
  void UnlockAll();

private:
  std::vector<Data4 *> open_;
};

// The engines' Recovered as one message for the clerk (empty when there is
// nothing), and their lists emptied: each finding is told once.
std::string TakeRecoveredText(std::initializer_list<Code4 *> engines);

} // namespace xbase
