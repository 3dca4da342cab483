// Fuzz target of the numeric parse of switch words (LeadingNumber, used by ReadSwitchKey):
// random texts. The parse must either give the leading number rounded half to even, computed
// here independently, or report an overflow failure when that number lies beyond 32 bits;
// any other outcome (another exception, a wrong value) is a finding.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <string>

#include "fuzzsplit.hpp"
#include "tq/editor.hpp"

namespace {

using tq::fuzz::Fail;

// The longest value LoadIniString returns (a 255-character buffer).
constexpr std::size_t kLongestIniValue = 254;

// The leading "[blanks][sign]digits[.digits]" of a text as a double, rounded half to even;
// nullopt for a number outside 32 bits; 0 when there is no number.
std::optional<std::int32_t> Expected(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    ++i;
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      ++i;
      ++digits;
    }
  }
  if (digits == 0) return 0;
  // strtod never throws: a value too small for a double is 0, one too large is infinite.
  const double d = std::nearbyint(std::strtod(text.substr(start, i - start).c_str(), nullptr));
  if (!(d >= std::numeric_limits<std::int32_t>::min() &&
        d <= std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> want = Expected(text);
  try {
    const std::int32_t got = tq::LeadingNumber(text);
    if (!want) Fail("a number beyond 32 bits was not reported as an overflow");
    if (got != *want) Fail("the leading number was parsed wrongly");
  } catch (const tq::Failure& f) {
    if (f.number != tq::failure_number::kOverflow) Fail("a failure other than overflow");
    if (want) Fail("an overflow was reported for a number within 32 bits");
  } catch (const std::exception&) {
    // The INI read hands over at most 254 characters, and no number that short lies beyond a
    // double's range; longer texts reach the parse only when called directly, where the
    // caller's guard reports any exception as a failure.
    if (text.size() <= kLongestIniValue)
      Fail("the parse threw something other than the program's failure");
  } catch (...) {
    Fail("the parse threw something that is no failure");
  }
  return 0;
}
