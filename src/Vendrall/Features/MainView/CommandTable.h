#pragma once

#include <Vendrall/Application/Application.h>
#include <Vendrall/Application/CommandUtils.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

/** The one form in which the main view and the loop-view features write their commands: a row each. */
namespace ostrel::Vendrall::Features::MainView::CommandTable
{

using Keys = std::vector<std::pair<int, int>>;
using Rule = std::function<bool (Application&)>;
using Action = std::function<void (Application&)>;

/** How a command finds its texts: fixed ones are translated once, when the command is made; looked-up
    ones on every request, and only those have enabled and ticked rules. */
enum class Texts
{
    lookedUp,
    fixed
};

/** One row of the command table. The name gives the text keys "cmd<name>Name" and "cmd<name>Description"
    unless keys of their own are given; an empty rule is always enabled or never ticked. */
struct Row
{
    juce::CommandID id;
    const char* name;
    const char* category;
    Keys keys;
    Action perform;
    Rule enabled = {};
    Rule ticked = {};
    Texts texts = Texts::lookedUp;
    const char* nameKey = nullptr;
    const char* descriptionKey = nullptr;
};

/** The command a row describes. */
std::unique_ptr<CommandBase> makeCommand (Application& app, Row row);

} // namespace ostrel::Vendrall::Features::MainView::CommandTable
