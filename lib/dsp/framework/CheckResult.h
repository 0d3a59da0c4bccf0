#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ostrel
{

/** Outcome of a check: an ok flag and a list of messages. The list is allocated only when the first message
    arrives, so the frequent successful checks allocate nothing. `ok` and the messages are independent: a
    result may fail without a message and be ok with messages. */
class CheckResult
{
public:
    using Messages = std::vector<std::string>;

    explicit CheckResult (bool ok);
    CheckResult (bool ok, const std::string& message);
    CheckResult (bool ok, const char* message);
    CheckResult (bool ok, const Messages& messages);
    CheckResult (const CheckResult& other);
    CheckResult (CheckResult&& other) noexcept = default;
    CheckResult& operator= (const CheckResult& other);
    CheckResult& operator= (CheckResult&& other) noexcept = default;
    ~CheckResult();

    bool isOk() const { return ok; }

    /** The messages, or null when none was ever added. */
    const Messages* getMessages() const { return messages.get(); }
    int getNumMessages() const;

    /** Appends a message; leaves ok as it is. */
    void addMessage (const std::string& message);

    /** Appends a message and fails the result. A string object is taken up to its first NUL character. */
    void addError (const std::string& message);
    void addError (const char* message);

    /** All messages in order, joined with "; ". */
    std::string getMessage() const;

    /** ok becomes ok && other.ok; the other's messages are appended in order. */
    void combine (const CheckResult& other);

    /** ok becomes ok && other.ok; each of the other's messages m is appended as context + ": " + m. */
    void merge (const std::string& context, const CheckResult& other);
    void merge (const char* context, const CheckResult& other);

private:
    Messages& messageList();

    bool ok;
    std::unique_ptr<Messages> messages;
};

} // namespace ostrel
