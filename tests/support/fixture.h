#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scripted_services.h"
#include "storage/startup_files.h"
#include "window/form1.h"

namespace kw::test {

// A fresh folder that is removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kw test ");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return joinPath(path_, name); }

private:
    std::string path_;
};

std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
// A table case's description as a test name: letters and digits kept, anything else '_'.
std::string caseName(const std::string& description);


// Lines joined with CR LF after each, the last included.
std::string crlf(const std::vector<std::string>& lines);
// The lines a saved project file starts with, up to and with ";Additional Parameters".
std::vector<std::string> projectHeader(const std::string& now);
// The entry texts of a list, in order.
std::vector<std::string> texts(const ListBox& list);

// Collects what differs in several checks into one result, so that a helper's failure is reported
// at the line of the test that called it, naming each difference.
class Differences {
public:
    template <class Actual, class Expected>
    void check(const char* what, const Actual& actual, const Expected& expected)
    {
        if (actual == expected)
            return;
        text_ += std::string("\n  ") + what + " is " + ::testing::PrintToString(actual) + ", expected " +
                 ::testing::PrintToString(expected);
    }
    // Takes in the differences another helper found.
    void include(const ::testing::AssertionResult& other)
    {
        if (!other)
            text_ += other.message();
    }
    // Shows a value with the differences, when there are any, to explain them.
    template <class Value>
    void context(const char* what, const Value& value)
    {
        if (!text_.empty())
            text_ += std::string("\n  ") + what + " is " + ::testing::PrintToString(value);
    }
    ::testing::AssertionResult result() const
    {
        if (text_.empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << text_;
    }

private:
    std::string text_;
};

// A Form1 over scripted services in a fresh program directory (whose name has a space in it).
// Services is ScriptedServices or a kind of it that answers some call otherwise.
template <class Services>
class FormTestWith : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::make_unique<TempDir>();
        services.programDirectory = dir->path();
        restart();
    }
    void TearDown() override
    {
        services.form = nullptr;
        form.reset();
        dir.reset();
    }
    // A new Form1 over the same services and folder, as a second run of the program would be.
    Form1& restart()
    {
        form = std::make_unique<Form1>(services, services);
        services.form = form.get();
        return *form;
    }
    // A fresh program directory, services and window, for the next case of a loop.
    void freshRun()
    {
        TearDown();
        services = Services();
        SetUp();
    }

    std::unique_ptr<TempDir> dir;
    Services services;
    std::unique_ptr<Form1> form;
};

using FormTest = FormTestWith<ScriptedServices>;

} // namespace kw::test
