// Mnemonic letters of menus, dialogs and accelerator keys.
#pragma once

#include <cstdint>

namespace zoetra::pm {

// A key's character as it is compared with a mnemonic or an accelerator:
// ASCII letters fold to lower case, everything else stays as it is.
constexpr std::uint32_t FoldMnemonic(std::uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

}  // namespace zoetra::pm
