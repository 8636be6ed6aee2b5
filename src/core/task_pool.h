/*
 * A fixed-size thread pool whose workers take tasks from one shared queue in submission order and
 * return each result through a std::future. submit wraps the work in a packaged_task, queues it
 * under the mutex and wakes one worker. Each worker sleeps on the condition variable until the
 * queue has work or the pool stops. Destruction sets the stop flag, drops every task not yet
 * started and joins the workers, so only tasks already running finish.
 */
#pragma once
// A fixed set of worker threads for the scans: a scan reads thousands of
// files, and a thread per file would cost as much as the reading.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace lks {

template <class Result = void>
class TaskPool {
public:
    // With zero workers no submitted task ever runs, and its future becomes ready only when the
    // pool is destroyed.
    explicit TaskPool(unsigned workers) {
        for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
    }
    ~TaskPool() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            // Queued tasks are destroyed without running; the standard makes their futures report
            // std::future_error with broken_promise.
            queue_.clear();
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // An exception thrown by work is caught by the packaged_task and rethrown from the future's
    // get().
    std::future<Result> submit(std::function<Result()> work) {
        std::packaged_task<Result()> task(std::move(work));
        auto future = task.get_future();
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        wake_.notify_one();
        return future;
    }

private:
    void run() {
        while (true) {
            std::packaged_task<Result()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                // Stop is tested before the queue, so once the destructor has set it no further
                // task starts.
                if (stop_) return;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            // Runs outside the lock so that other workers can take tasks and submit can queue
            // while this one works.
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<Result()>> queue_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

}  // namespace lks
