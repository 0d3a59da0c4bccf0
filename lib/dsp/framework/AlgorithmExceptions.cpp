/*
 * Composes the texts of the framework's exceptions and defines those constructors that need no
 * template. A message is assembled once, by formatMessage, and handed through Error's tagged
 * constructor to std::runtime_error, which keeps it. The constructors here pass an empty class
 * name, so their texts have no bracketed prefix; the header's templates obtain one through
 * classNameOf, which relies on cleanTypeName.
 */
#include <dsp/framework/AlgorithmExceptions.h>

namespace ostrel::AlgorithmExceptions
{

std::string formatMessage (const std::string& className, const std::string& context, const std::string& text,
                           const std::string& detail)
{
    std::string message;
    if (!className.empty())
        message += "[" + className + "] ";
    if (!text.empty())
    {
        message += text;
        // The colon needs both neighbours: without a text, the detail directly follows the class
        // prefix, as in "[Hopping] detail".
        if (!detail.empty())
            message += ": ";
    }
    message += detail;
    if (!context.empty())
        message += " (" + context + ")";
    return message;
}

namespace
{
void removeAll (std::string& name, const std::string& part)
{
    // Each search restarts at the front, so an occurrence formed by an erasure is found too. The
    // part must not be empty, because find would then succeed forever.
    for (auto position = name.find (part); position != std::string::npos; position = name.find (part))
        name.erase (position, part.size());
}
} // namespace

void cleanTypeName (std::string& name)
{
    // The keywords must go before the blanks, since their patterns end in one: with blanks removed
    // first, "class X" would turn into "classX" and keep its keyword.
    removeAll (name, "struct ");
    removeAll (name, "class ");
    removeAll (name, "ostrel::");
    removeAll (name, " ");
}

Error::Error (std::nullptr_t, const std::string& text, const std::string& detail)
    : Error (FormattedMessage{}, formatMessage ({}, {}, text, detail))
{
}

Error::Error (FormattedMessage, const std::string& message) : std::runtime_error (message) {}

// Being defined out of line, the destructor can serve as the key function under the Itanium ABI,
// which puts the vtable and type information into this translation unit.
Error::~Error() = default;

// Each fixedText is a constant pointer to a literal and is therefore initialised before any
// dynamic initialiser runs, so a kind can be thrown even during start-up.
#define OSTREL_ALGORITHM_EXCEPTION_KIND_BODY(Kind, text)                                                     \
    const char* const Kind::fixedText = text;                                                                \
    Kind::Kind (std::nullptr_t, const std::string& detail) : Error (nullptr, fixedText, detail) {}           \
    Kind::Kind (const std::string& detail) : Error (nullptr, fixedText, detail) {}                           \
    Kind::~Kind() = default;

OSTREL_ALGORITHM_EXCEPTION_KIND_BODY (InvalidArgument, "Invalid argument(s) given")
OSTREL_ALGORITHM_EXCEPTION_KIND_BODY (InvalidState, "Instance is in an invalid state")
OSTREL_ALGORITHM_EXCEPTION_KIND_BODY (CannotPrepare, "Cannot prepare instance")
OSTREL_ALGORITHM_EXCEPTION_KIND_BODY (CannotProcess, "Instance cannot process")
OSTREL_ALGORITHM_EXCEPTION_KIND_BODY (CannotComputeAuxOutput, "Instance cannot compute aux output")

#undef OSTREL_ALGORITHM_EXCEPTION_KIND_BODY

const char* const MissingRequiredParameter::fixedText = "Missing required parameter";
MissingRequiredParameter::~MissingRequiredParameter() = default;

const char* const InvalidParameterValue::fixedText = "Invalid parameter value";
InvalidParameterValue::~InvalidParameterValue() = default;

} // namespace ostrel::AlgorithmExceptions
