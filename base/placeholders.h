// Texts with numbered placeholders, the form of every text of the user's that
// takes values (base/texts.h): "{1}" to "{N}" mark where the values go, in any
// order and as often as the language needs; the values go in as they stand.
//
// The texts are the program's own, checked when it is compiled; a value (a
// path, a program's output) is never read for placeholders, so nothing from
// outside can change what a text says around it.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vostrel {

// Whether `text` holds exactly the placeholders {1} to {count}: each at least
// once, no other number, no leading zero, and no "{" that opens none.
// "a {2} b {1} {2}", 2 => true; "{1}", 2 => false; "{0}", "{01}", "{x}", "{" => false.
constexpr bool placeholdersExactly(std::string_view text, std::size_t count) {
  if (count > 63) return false;
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') continue;
    std::size_t end = i + 1;
    std::size_t number = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && number <= count) {
      number = number * 10 + static_cast<std::size_t>(text[end] - '0');
      ++end;
    }
    if (end == i + 1 || text[i + 1] == '0' || end >= text.size() || text[end] != '}') return false;
    if (number < 1 || number > count) return false;
    seen |= std::uint64_t{1} << (number - 1);
    i = end;
  }
  return seen == (count == 0 ? 0 : (std::uint64_t{1} << count) - 1);
}

// `text` with every placeholder {n} replaced by values[n - 1], in one pass
// from left to right: a value is copied, never searched itself. Anything in
// `text` that names no value ("{0}", "{9}" of two values, a lone "{") stays
// as it is. Text is the way in, which holds its text to the rules above.
// "{2} von {1}", {"a", "{1}"} => "{1} von a"
std::string substitute(std::string_view text, std::initializer_list<std::string_view> values);

// A text with N placeholders. Made only at compile time, where a text that
// does not hold exactly {1} to {N} fails the build; called with exactly N
// values, each anything that reads as a std::string_view. A text without
// values is a Text<0>, called with none, so that every text of the
// catalogue (base/texts.h) is one of these and none can be left out of it.
template <std::size_t N>
class Text {
public:
  consteval Text(const char* text) : text_(text) {
    // Throwing is no constant expression: a wrong text fails the build here.
    if (!placeholdersExactly(text, N)) throw "the text's placeholders are not exactly {1} to {N}";
  }

  template <typename... Values>
    requires(sizeof...(Values) == N && (std::convertible_to<const Values&, std::string_view> && ...))
  std::string operator()(const Values&... values) const {
    return substitute(text_, {std::string_view(values)...});
  }

private:
  const char* text_;
};

}  // namespace vostrel
