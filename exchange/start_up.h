// What the package exchange installs into the parts built before it, once,
// as the program starts: the program calls InstallExchangeHooks before it
// does anything else.
#pragma once

namespace exchange {

// Installs the exchange's hooks; a second call changes nothing.
void InstallExchangeHooks();

} // namespace exchange
