// Captures what is written to the process's standard error (descriptor 2) between construction
// and Text(), so that a test can show that the library printed nothing there.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <string>

namespace varnorv_test {

class CapturedStderr {
  public:
    CapturedStderr() : file_(tmpfile()) {
        fflush(stderr);
        saved_ = dup(2);
        if (file_ != nullptr && saved_ >= 0) {
            dup2(fileno(file_), 2);
        }
    }
    ~CapturedStderr() {
        Restore();
        if (file_ != nullptr) {
            fclose(file_);
        }
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // Ends the capture and gives what was written.
    std::string Text() {
        Restore();
        std::string text;
        if (file_ == nullptr) {
            return "(no capture file)";
        }
        rewind(file_);
        char chunk[256];
        size_t read = 0;
        while ((read = fread(chunk, 1, sizeof(chunk), file_)) > 0) {
            text.append(chunk, read);
        }
        return text;
    }

  private:
    void Restore() {
        if (saved_ >= 0) {
            fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
    }

    FILE* file_;
    int saved_ = -1;
};

}  // namespace varnorv_test
