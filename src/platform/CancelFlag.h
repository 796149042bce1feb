#pragma once
#include <atomic>
#include <memory>

// A flag a worker checks between the steps that may block (a child process, a D-Bus reply), so
// the thread that started it can end the work without waiting for those steps to finish.
// Copies share the flag; a default-made one is never raised unless cancel() is called on it.
class CancelFlag {
public:
    CancelFlag() : raised_(std::make_shared<std::atomic_bool>(false)) {}
    void cancel() const { raised_->store(true); }
    bool isCancelled() const { return raised_->load(); }

private:
    std::shared_ptr<std::atomic_bool> raised_;
};
