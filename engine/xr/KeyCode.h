#pragma once
// Desktop keys, by the names used in input scripts ("W", "Space", "BackQuote").
#include <cstdint>
#include <string_view>

namespace engine {

#define SHAMBLE_KEYCODES(X)                                                                                   \
    X(None) X(A) X(B) X(C) X(D) X(E) X(F) X(G) X(H) X(I) X(J) X(K) X(L) X(M) X(N) X(O) X(P) X(Q) X(R) X(S) \
    X(T) X(U) X(V) X(W) X(X) X(Y) X(Z) X(Alpha0) X(Alpha1) X(Alpha2) X(Alpha3) X(Alpha4) X(Alpha5) X(Alpha6) \
    X(Alpha7) X(Alpha8) X(Alpha9) X(Space) X(Return) X(Escape) X(Tab) X(Backspace) X(BackQuote) X(Minus)     \
    X(Equals) X(LeftShift) X(RightShift) X(LeftControl) X(RightControl) X(LeftAlt) X(RightAlt) X(UpArrow)     \
    X(DownArrow) X(LeftArrow) X(RightArrow) X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(F10)      \
    X(F11) X(F12)

enum class KeyCode : std::uint8_t {
#define SHAMBLE_KEY_ENUM(k) k,
    SHAMBLE_KEYCODES(SHAMBLE_KEY_ENUM)
#undef SHAMBLE_KEY_ENUM
    Count
};

inline constexpr int kKeyCodeCount = static_cast<int>(KeyCode::Count);

const char* KeyName(KeyCode key);
// Case-sensitive names as in the enum; also "`" for BackQuote and single
// digits for the AlphaN keys. False when unknown.
bool ParseKeyCode(std::string_view name, KeyCode& out);

}  // namespace engine
