#pragma once

#include <exception>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace ostrel
{

/** Thrown when a type-erased value is read as a type it does not hold. Carries no message. */
class bad_any_cast : public std::exception
{
public:
    const char* what() const noexcept override;
};

/** Holds at most one value of any copyable type. Copies are deep; equality needs the same held type and
    equal contents. */
class any
{
public:
    /** Abstract holder of one value; `type` is the record of the held type. */
    class Value
    {
    public:
        explicit Value (const std::type_info& heldType) : type (heldType) {}
        virtual ~Value() = default;
        virtual Value* clone() const = 0;
        virtual bool equals (const Value& other) const = 0;

        const std::type_info& type;

    protected:
        Value (const Value&) = default;
        Value& operator= (const Value&) = delete;
    };

    template <class T> class TypedValue : public Value
    {
    public:
        explicit TypedValue (const T& held) : Value (typeid (T)), value (held) {}
        TypedValue (const TypedValue& other) : Value (other), value (other.value) {}

        Value* clone() const override { return new TypedValue (*this); }

        bool equals (const Value& other) const override
        {
            const auto* typedOther = dynamic_cast<const TypedValue*> (&other);
            return typedOther != nullptr && value == typedOther->value;
        }

        T value;
    };

    any() = default;

    template <class T, class Held = std::decay_t<T>, class = std::enable_if_t<!std::is_same_v<Held, any>>>
    any (const T& value) : content (new TypedValue<Held> (value))
    {
    }

    any (const any& other) : content (other.content != nullptr ? other.content->clone() : nullptr) {}

    any (any&& other) noexcept : content (std::exchange (other.content, nullptr)) {}

    ~any() { delete content; }

    /** The old holder goes first, so a failing clone leaves this value empty. */
    any& operator= (const any& other)
    {
        if (this != &other)
        {
            reset();
            if (other.content != nullptr)
                content = other.content->clone();
        }
        return *this;
    }

    any& operator= (any&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            content = std::exchange (other.content, nullptr);
        }
        return *this;
    }

    /** The new holder is made first, so a failing allocation keeps the old value. */
    template <class T, class Held = std::decay_t<T>, class = std::enable_if_t<!std::is_same_v<Held, any>>>
    any& operator= (const T& value)
    {
        Value* replacement = new TypedValue<Held> (value);
        delete content;
        content = replacement;
        return *this;
    }

    void reset()
    {
        delete content;
        content = nullptr;
    }

    bool hasValue() const { return content != nullptr; }

    /** The held type's record; that of void when empty. */
    const std::type_info& type() const { return content != nullptr ? content->type : typeid (void); }

    void swap (any& other) noexcept { std::swap (content, other.content); }

    bool operator== (const any& other) const
    {
        if (content == nullptr || other.content == nullptr)
            return content == other.content;
        return content->equals (*other.content);
    }

    bool operator!= (const any& other) const { return !(*this == other); }

private:
    template <class T> friend const T* any_cast (const any* value);

    Value* content = nullptr;
};

/** The held T, or null when the value is null, empty or holds another type. */
template <class T> const T* any_cast (const any* value)
{
    if (value == nullptr || value->content == nullptr)
        return nullptr;
    const auto* typed = dynamic_cast<const any::TypedValue<T>*> (value->content);
    return typed != nullptr ? &typed->value : nullptr;
}

/** A copy of the held T; throws bad_any_cast when empty or of another type. */
template <class T> T any_cast (const any& value)
{
    if (const T* held = any_cast<T> (&value))
        return *held;
    throw bad_any_cast();
}

/** The held int, or fallback when empty or of another type. */
int anyValueOr (const any& value, int fallback);

} // namespace ostrel
