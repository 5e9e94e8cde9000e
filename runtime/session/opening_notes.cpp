/*
 * Keeps the registered note readers in one program-wide list and runs them over a task, joining
 * their notes.
 */
#include "runtime/session/opening_notes.h"

namespace runtime {

namespace {

// Built on first use, so registering during static initialisation works too.
std::vector<TOpeningNotesReader> &Readers() {
  static std::vector<TOpeningNotesReader> readers;
  return readers;
}

} // namespace

void RegisterOpeningNotes(TOpeningNotesReader reader) {
  Readers().push_back(std::move(reader));
}

std::vector<std::string> OpeningNotes(taskmodel::TTask &task) {
  std::vector<std::string> notes;
  for (const TOpeningNotesReader &reader : Readers())
    for (std::string &note : reader(task))
      notes.push_back(std::move(note));
  return notes;
}

} // namespace runtime
