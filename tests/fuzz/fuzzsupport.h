// What every fuzz target shares: a private temporary directory that the code
// under test uses as TMPDIR and that must be empty after every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class FuzzWorkspace {
  public:
    FuzzWorkspace();
    // Removes the workspace when the run ends normally; a run that crashed
    // keeps it for inspection.
    ~FuzzWorkspace();
    FuzzWorkspace(const FuzzWorkspace&) = delete;
    FuzzWorkspace& operator=(const FuzzWorkspace&) = delete;
    // Writes the input to a file outside the temporary directory; returns its path.
    std::string writeInput(const std::uint8_t* data, std::size_t size, const char* name);
    // Aborts, naming the files, when the code under test left anything behind.
    void requireTempEmpty() const;
    const std::string& tempDirectory() const { return temp_; }

  private:
    std::string root_;
    std::string temp_;
};

FuzzWorkspace& fuzzWorkspace();
// Forgets the message boxes shown so far, so that a long run does not grow.
void forgetMessages();
