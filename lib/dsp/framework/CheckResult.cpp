/*
 * Keeps a check's verdict and its messages, and joins the outcomes of several checks into one. The
 * flag and the list change separately: adding a message leaves the flag alone, adding an error
 * clears it, and joining can clear it but not set it again. Code that appends goes through
 * messageList(), which creates the list on first use; code that reads has to accept a null list.
 */
#include <dsp/framework/CheckResult.h>

#include <cstring>

namespace ostrel
{

CheckResult::CheckResult (bool isOk) : ok (isOk) {}

CheckResult::CheckResult (bool isOk, const std::string& message) : ok (isOk)
{
    if (!message.empty())
        addMessage (message);
}

CheckResult::CheckResult (bool isOk, const char* message) : ok (isOk)
{
    // A null pointer counts as no message, just like an empty text, so no list is created.
    if (message != nullptr && *message != '\0')
        addMessage (message);
}

// Allocates even for an empty list: getMessages() is then non-null while the count is 0.
CheckResult::CheckResult (bool isOk, const Messages& list)
    : ok (isOk), messages (std::make_unique<Messages> (list))
{
}

CheckResult::CheckResult (const CheckResult& other)
    : ok (other.ok),
      messages (other.messages != nullptr ? std::make_unique<Messages> (*other.messages) : nullptr)
{
}

CheckResult& CheckResult::operator= (const CheckResult& other)
{
    if (this != &other)
    {
        ok = other.ok;
        messages = other.messages != nullptr ? std::make_unique<Messages> (*other.messages) : nullptr;
    }
    return *this;
}

CheckResult::~CheckResult() = default;

int CheckResult::getNumMessages() const
{
    return messages != nullptr ? static_cast<int> (messages->size()) : 0;
}

CheckResult::Messages& CheckResult::messageList()
{
    if (messages == nullptr)
        messages = std::make_unique<Messages>();
    return *messages;
}

void CheckResult::addMessage (const std::string& message)
{
    messageList().push_back (message);
}

void CheckResult::addError (const std::string& message)
{
    // Going through c_str() cuts the text at its first NUL, so "a\0b" is stored as "a".
    addError (message.c_str());
}

void CheckResult::addError (const char* message)
{
    // A null message is stored as an empty entry, so an error raises the count by one in either
    // case.
    messageList().emplace_back (message != nullptr ? message : "");
    ok = false;
}

std::string CheckResult::getMessage() const
{
    std::string joined;
    if (messages == nullptr)
        return joined;
    for (std::size_t i = 0; i < messages->size(); ++i)
    {
        // The separator goes before every entry but the first: "a", "b" gives "a; b", and a single
        // message stays unchanged.
        if (i > 0)
            joined += "; ";
        joined += (*messages)[i];
    }
    return joined;
}

void CheckResult::combine (const CheckResult& other)
{
    ok = ok && other.ok;
    if (other.messages != nullptr && !other.messages->empty())
    {
        // Copy first: other may be this very result.
        const Messages appended = *other.messages;
        auto& list = messageList();
        list.insert (list.end(), appended.begin(), appended.end());
    }
}

void CheckResult::merge (const std::string& context, const CheckResult& other)
{
    ok = ok && other.ok;
    if (other.messages != nullptr && !other.messages->empty())
    {
        // Appending to the list being walked would invalidate the loop's iterators when a result
        // is merged into itself, so the loop runs over a copy.
        const Messages appended = *other.messages;
        auto& list = messageList();
        for (const auto& message : appended)
            list.push_back (context + ": " + message);
    }
}

void CheckResult::merge (const char* context, const CheckResult& other)
{
    // The context becomes a string only when there is something to prefix: successful checks on the
    // processing path must not allocate.
    if (other.messages == nullptr || other.messages->empty())
    {
        ok = ok && other.ok;
        return;
    }
    merge (std::string (context != nullptr ? context : ""), other);
}

} // namespace ostrel
