// The crash reporter: started by the crashed application with the crash folder and the
// annotations, it files the report away in a dated folder and ends. Nothing is sent anywhere.

#include "ReportMover.h"

int main (int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 0; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    ostrel::CrashReporterProgram::Request request;
    if (!ostrel::CrashReporterProgram::parseArguments (arguments, request))
        return 1;
    ostrel::CrashReporterProgram::moveReport (request, juce::Time::getCurrentTime());
    return 0;
}
