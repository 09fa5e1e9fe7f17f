// Numbers in OLE Automation text, as VariantChangeType reads and writes them, in the
// conventions of US English that oleaut32 applies there: '.' decimal point, ','
// digit grouping, '$' currency sign, parentheses for negative values, &H and &O
// literals. Internal to the native platform layer.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>
#include <string_view>

namespace prismend::platform {

struct AutomationNumber {
    // A decimal number is digits * 10^exponent with its sign; a &H or &O literal is
    // a 32-bit pattern, signs around it are ignored.
    bool radixLiteral = false;
    bool negative = false;
    std::string digits; // significant digits, no leading zeros; empty for zero
    long long exponent = 0;
    uint64_t pattern = 0;
    bool patternTooWide = false; // more than 32 bits
};

// Parses the whole text (up to its first NUL); nullopt when it spells no number.
std::optional<AutomationNumber> parseAutomationNumber(std::u16string_view text);

// Each returns S_OK, DISP_E_OVERFLOW or (words only) DISP_E_TYPEMISMATCH.
HRESULT automationNumberToI4(const AutomationNumber& number, LONG& value);
HRESULT automationNumberToR4(const AutomationNumber& number, float& value);
HRESULT automationNumberToBool(const AutomationNumber& number, VARIANT_BOOL& value);

// "True"/"False" in any case, or exactly "#TRUE#"/"#FALSE#".
std::optional<VARIANT_BOOL> parseAutomationBoolWord(std::u16string_view text);

// The float as oleaut32 writes it: 7 significant digits, printf's %G layout, "0" for
// both zeros, "INF", "-INF", "NAN" and "-NAN(IND)".
std::u16string formatAutomationFloat(float value);

} // namespace prismend::platform
