// The question a stop button asks before a run is stopped. One place so that
// a test answers it by script instead of a box waiting for a person.
#pragma once

#include <functional>
#include <string>

// True when the user agrees to stop; a box closed without a choice answers No.
using TStopQuestion = std::function<bool(const std::string &text, const std::string &caption)>;

bool AskStop(const std::string &text, const std::string &caption);
// Replaces how the question is asked; an empty function brings the message
// box back.
void SetStopQuestion(TStopQuestion question);
