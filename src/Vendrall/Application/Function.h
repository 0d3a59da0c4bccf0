#pragma once

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace ostrel
{

/** Thrown when an empty Function is called. Carries no message of its own. */
class BadFunctionCall : public std::exception
{
public:
    BadFunctionCall() noexcept = default;
    BadFunctionCall (const BadFunctionCall&) noexcept = default;
    BadFunctionCall& operator= (const BadFunctionCall&) noexcept = default;
    ~BadFunctionCall() override;
};

namespace detail
{

/** The storage shared by every Function signature: one owning pointer to a heap holder. */
template <typename R, typename... Args> class FunctionImpl
{
public:
    struct ImplBase
    {
        virtual ~ImplBase() = default;
        virtual R operator() (Args... args) = 0;
    };

    template <typename F> struct Impl final : ImplBase
    {
        explicit Impl (F&& f) : callable (std::move (f)) {}
        R operator() (Args... args) override { return callable (std::forward<Args> (args)...); }
        F callable;
    };

    FunctionImpl() noexcept = default;
    FunctionImpl (FunctionImpl&& other) noexcept : impl (std::move (other.impl)) {}
    FunctionImpl (const FunctionImpl&) = delete;
    FunctionImpl& operator= (const FunctionImpl&) = delete;
    virtual ~FunctionImpl() = default;

    FunctionImpl& operator= (FunctionImpl&& other) noexcept
    {
        if (this != &other)
        {
            // Take the other holder first: the previous one is destroyed only after the new one is
            // in place, so destructors of its captures may safely look at this function.
            auto previous = std::move (impl);
            impl = std::move (other.impl);
        }
        return *this;
    }

    R operator() (Args... args) const
    {
        if (impl == nullptr)
            throw BadFunctionCall();

        return (*impl) (std::forward<Args> (args)...);
    }

    explicit operator bool() const noexcept { return impl != nullptr; }

protected:
    template <typename F> void store (F&& f)
    {
        using Stored = std::decay_t<F>;
        // Allocation happens before anything changes, so a failure leaves the previous callable.
        std::unique_ptr<ImplBase> fresh = std::make_unique<Impl<Stored>> (Stored (std::forward<F> (f)));
        auto previous = std::move (impl);
        impl = std::move (fresh);
    }

    std::unique_ptr<ImplBase> impl;
};

} // namespace detail

template <typename Signature> class Function;

/**
    A move-only type-erased callable. Unlike std::function it can hold callables that cannot be
    copied (such as another Function), and calling an empty one throws BadFunctionCall. Every
    callable lives in its own heap block.
*/
template <typename R, typename... Args> class Function<R (Args...)> : public detail::FunctionImpl<R, Args...>
{
    using Base = detail::FunctionImpl<R, Args...>;

    template <typename F>
    using EnableIfCallable = std::enable_if_t<!std::is_same<std::decay_t<F>, Function>::value &&
                                              std::is_invocable_r<R, std::decay_t<F>&, Args...>::value>;

public:
    Function() noexcept = default;
    Function (std::nullptr_t) noexcept {}
    Function (Function&&) noexcept = default;
    Function& operator= (Function&&) noexcept = default;
    ~Function() override = default;

    template <typename F, typename = EnableIfCallable<F>> Function (F&& f)
    {
        this->store (std::forward<F> (f));
    }

    template <typename F, typename = EnableIfCallable<F>> Function& operator= (F&& f)
    {
        this->store (std::forward<F> (f));
        return *this;
    }
};

} // namespace ostrel
