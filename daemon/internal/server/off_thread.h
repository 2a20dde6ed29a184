// Long synchronous work (decoding and writing a screenshot of tens of MiB) run on a worker
// thread, so that the thread serving every connection stays free meanwhile.
#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <type_traits>
#include <utility>

namespace server {

namespace asio = boost::asio;

// Runs `work` on `pool`, then resumes the awaiting flow on its own executor with the result, or
// with the exception that `work` threw.
template <class Work>
asio::awaitable<std::invoke_result_t<Work&>> offThread(asio::thread_pool& pool, Work work) {
  using Result = std::invoke_result_t<Work&>;
  // The initiation holds only a reference and a pointer: GCC destroys the temporaries of a
  // co_await expression twice, so nothing in it may own anything.
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>,
                                          void(std::exception_ptr, Result)>(
      [&pool](auto handler, Work* job) {
        asio::post(pool, [handler = std::move(handler), job]() mutable {
          std::exception_ptr failure;
          Result result{};
          try {
            result = (*job)();
          } catch (...) {
            failure = std::current_exception();
          }
          auto home = asio::get_associated_executor(handler);
          asio::post(home,
                     [handler = std::move(handler), failure, result = std::move(result)]() mutable {
                       std::move(handler)(failure, std::move(result));
                     });
        });
      },
      asio::use_awaitable, &work);
}

}  // namespace server
