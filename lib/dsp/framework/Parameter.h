#pragma once

#include <dsp/framework/Any.h>
#include <dsp/framework/CheckResult.h>
#include <dsp/framework/MultiChannelLayout.h>
#include <dsp/framework/ValueText.h>

#include <memory>
#include <string>
#include <typeinfo>

namespace ostrel
{

class AlgorithmBase;

/** A condition on a value of type T together with the text that describes it. */
template <class T> class Validator
{
public:
    virtual ~Validator() = default;
    Validator (const Validator&) = delete;
    Validator& operator= (const Validator&) = delete;

    /** True when the value satisfies the condition. */
    virtual bool check (const T& value) const = 0;

    const std::string& getCondition() const { return condition; }

    /** Ok without messages, or failed with "value: <v>; violated condition: <condition>". */
    CheckResult validate (const T& value) const
    {
        if (check (value))
            return CheckResult (true);
        return CheckResult (false, "value: " + valueToText (value) + "; violated condition: " + condition);
    }

protected:
    explicit Validator (std::string conditionText) : condition (std::move (conditionText)) {}

private:
    const std::string condition;
};

namespace detail
{
template <class T> std::string conditionText (const char* operatorText, const T& threshold)
{
    std::ostringstream text;
    text << operatorText;
    writeValue (text, threshold);
    return text.str();
}
} // namespace detail

template <class T> class IsGreaterThan : public Validator<T>
{
public:
    explicit IsGreaterThan (const T& limit)
        : Validator<T> (detail::conditionText ("> ", limit)), threshold (limit)
    {
    }
    bool check (const T& value) const override { return value > threshold; }

private:
    const T threshold;
};

template <class T> class IsGreaterThanOrEqual : public Validator<T>
{
public:
    explicit IsGreaterThanOrEqual (const T& limit)
        : Validator<T> (detail::conditionText (">= ", limit)), threshold (limit)
    {
    }
    bool check (const T& value) const override { return value >= threshold; }

private:
    const T threshold;
};

template <class T> class IsNotEqualTo : public Validator<T>
{
public:
    explicit IsNotEqualTo (const T& other)
        : Validator<T> (detail::conditionText ("!= ", other)), threshold (other)
    {
    }
    bool check (const T& value) const override { return value != threshold; }

private:
    const T threshold;
};

template <class T> class IsEqualTo : public Validator<T>
{
public:
    explicit IsEqualTo (const T& other)
        : Validator<T> (detail::conditionText ("== ", other)), threshold (other)
    {
    }
    bool check (const T& value) const override { return value == threshold; }

private:
    const T threshold;
};

/** Accepts a layout with at least one channel. */
class IsNoEmptyChannelLayout : public Validator<ChannelLayoutReference>
{
public:
    IsNoEmptyChannelLayout();
    ~IsNoEmptyChannelLayout() override;
    bool check (const ChannelLayoutReference& value) const override;
};

/** Names one parameter of an algorithm node: its key and value type. Descriptors are long-lived objects
    that nodes refer to and never copy. */
class ParameterBase
{
public:
    ParameterBase (const std::string& key, const std::type_info& type);
    virtual ~ParameterBase();

    /** True when a parameter set must hold a value for the key. */
    virtual bool isRequired() const = 0;
    /** The validator's condition text; empty without validator. */
    virtual std::string getCondition() const = 0;
    /** Checks a value's type, then its condition. */
    virtual CheckResult check (const any& value) const = 0;

    const std::string& getKey() const { return key; }
    const std::type_info& getType() const { return *type; }

protected:
    ParameterBase (const ParameterBase&) = default;
    ParameterBase& operator= (const ParameterBase&) = default;

private:
    std::string key;
    const std::type_info* type;
};

/** An entry of a node's declared parameters: the descriptor and the node that declared it. */
class ParameterInfo : public ParameterBase
{
public:
    ParameterInfo (const ParameterBase& descriptor, const AlgorithmBase* owner);
    ParameterInfo (const ParameterInfo&) = default;
    ParameterInfo& operator= (const ParameterInfo&) = default;
    ~ParameterInfo() override;

    bool isRequired() const override { return target->isRequired(); }
    std::string getCondition() const override { return target->getCondition(); }
    CheckResult check (const any& value) const override { return target->check (value); }

    const AlgorithmBase* getOwner() const { return owner; }
    const ParameterBase& getTarget() const { return *target; }

private:
    const AlgorithmBase* owner;
    const ParameterBase* target;
};

/** "invalid type: <held type>; expected: <expected type>". */
std::string invalidTypeMessage (const std::type_info& held, const std::type_info& expected);

template <class T> class TypedParameterBase : public ParameterBase
{
public:
    using ValueType = T;

    TypedParameterBase (const std::string& key, std::unique_ptr<T> defaultValue,
                        std::unique_ptr<Validator<T>> validator = nullptr)
        : ParameterBase (key, typeid (T)), defaultValue (std::move (defaultValue)),
          validator (std::move (validator))
    {
    }

    TypedParameterBase (const TypedParameterBase&) = delete;
    TypedParameterBase& operator= (const TypedParameterBase&) = delete;

    bool isRequired() const override { return defaultValue == nullptr; }

    std::string getCondition() const override
    {
        return validator != nullptr ? validator->getCondition() : std::string();
    }

    CheckResult check (const any& value) const override
    {
        if (value.type() != typeid (T))
            return CheckResult (false, invalidTypeMessage (value.type(), typeid (T)));
        if (validator != nullptr)
            return validator->validate (any_cast<T> (value));
        return CheckResult (true);
    }

    /** The default, or null for a required parameter. */
    const T* getDefaultValue() const { return defaultValue.get(); }
    /** The validator, or null when any value of type T is accepted. */
    const Validator<T>* getValidator() const { return validator.get(); }

protected:
    TypedParameterBase (TypedParameterBase&& other) = default;

private:
    // Destroyed in reverse: validator, then default, then the key.
    std::unique_ptr<T> defaultValue;
    std::unique_ptr<Validator<T>> validator;
};

/** A required parameter: it has no default. */
template <class T> class Parameter : public TypedParameterBase<T>
{
public:
    explicit Parameter (const std::string& key) : TypedParameterBase<T> (key, nullptr) {}

    /** The parameter of the key with a condition added. */
    Parameter (Parameter&& withoutCondition, std::unique_ptr<Validator<T>> validator)
        : TypedParameterBase<T> (withoutCondition.getKey(), nullptr, std::move (validator))
    {
    }

    Parameter (const std::string& key, std::unique_ptr<Validator<T>> validator)
        : TypedParameterBase<T> (key, nullptr, std::move (validator))
    {
    }

    ~Parameter() override = default;
};

/** A parameter with a default value. */
template <class T> class OptionalParameter : public TypedParameterBase<T>
{
public:
    OptionalParameter (const std::string& key, const T& defaultValue,
                       std::unique_ptr<Validator<T>> validator = nullptr)
        : TypedParameterBase<T> (key, std::make_unique<T> (defaultValue), std::move (validator))
    {
    }

    ~OptionalParameter() override = default;
};

} // namespace ostrel
