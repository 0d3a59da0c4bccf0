#pragma once

#include <dsp/framework/ValueText.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace ostrel::AlgorithmExceptions
{

/** Joins the parts of an exception text: "[" class "] " text ": " detail " (" context ")"; each part and
    its separator appear only when the part is not empty. */
std::string formatMessage (const std::string& className, const std::string& context, const std::string& text,
                           const std::string& detail);

/** Shortens a type name in place: drops every "struct ", "class ", "ostrel::" and blank. */
void cleanTypeName (std::string& name);

/** The cleaned class name of a raising object: its most-derived class when it is polymorphic, the static
    class otherwise; empty for a null object. */
template <class Source> std::string classNameOf (const Source* source)
{
    if (source == nullptr)
        return {};
    std::string name;
    if constexpr (std::is_polymorphic_v<Source>)
        name = typeName (typeid (*source));
    else
        name = typeName (typeid (Source));
    cleanTypeName (name);
    return name;
}

inline std::string classNameOf (std::nullptr_t)
{
    return {};
}

/** Root of the framework's exceptions. Its whole state is the message. */
class Error : public std::runtime_error
{
public:
    template <class Source>
    Error (const Source* source, const std::string& text, const std::string& detail)
        : Error (FormattedMessage{}, formatMessage (classNameOf (source), {}, text, detail))
    {
    }

    Error (std::nullptr_t, const std::string& text, const std::string& detail);
    Error (const Error&) = default;
    Error& operator= (const Error&) = default;
    ~Error() override;

protected:
    struct FormattedMessage
    {
    };
    Error (FormattedMessage, const std::string& message);
};

// The five kinds that take an optional raising object and a detail share one shape.
#define OSTREL_ALGORITHM_EXCEPTION_KIND(Kind)                                                                \
    class Kind : public Error                                                                                \
    {                                                                                                        \
    public:                                                                                                  \
        static const char* const fixedText;                                                                  \
        template <class Source>                                                                              \
        Kind (const Source* source, const std::string& detail) : Error (source, fixedText, detail)           \
        {                                                                                                    \
        }                                                                                                    \
        Kind (std::nullptr_t, const std::string& detail);                                                    \
        explicit Kind (const std::string& detail);                                                           \
        Kind (const Kind&) = default;                                                                        \
        Kind& operator= (const Kind&) = default;                                                             \
        ~Kind() override;                                                                                    \
    };

OSTREL_ALGORITHM_EXCEPTION_KIND (InvalidArgument)
OSTREL_ALGORITHM_EXCEPTION_KIND (InvalidState)
OSTREL_ALGORITHM_EXCEPTION_KIND (CannotPrepare)
OSTREL_ALGORITHM_EXCEPTION_KIND (CannotProcess)
OSTREL_ALGORITHM_EXCEPTION_KIND (CannotComputeAuxOutput)

#undef OSTREL_ALGORITHM_EXCEPTION_KIND

class MissingRequiredParameter : public Error
{
public:
    static const char* const fixedText;
    template <class Source>
    MissingRequiredParameter (const Source* source, const std::string& key) : Error (source, fixedText, key)
    {
    }
    MissingRequiredParameter (const MissingRequiredParameter&) = default;
    MissingRequiredParameter& operator= (const MissingRequiredParameter&) = default;
    ~MissingRequiredParameter() override;
};

class InvalidParameterValue : public Error
{
public:
    static const char* const fixedText;
    template <class Source>
    InvalidParameterValue (const Source* source, const std::string& key, const std::string& reason)
        : Error (source, fixedText, "key: " + key + "; " + reason)
    {
    }
    InvalidParameterValue (const InvalidParameterValue&) = default;
    InvalidParameterValue& operator= (const InvalidParameterValue&) = default;
    ~InvalidParameterValue() override;
};

} // namespace ostrel::AlgorithmExceptions
