// The box that shows what the table engine only recorded: commands call it
// after engine work whose errors stay pending.
#pragma once

namespace xbase {
class Code4;
}

namespace units::forms {

// Takes the engine's pending error code and clears it; a non-zero code is
// shown as a decimal number in a box with OK and no caption, owned by the
// focused window. The code taken.
int ShowCodeBaseError(xbase::Code4 &engine);

} // namespace units::forms
