/*
 * Runs a procedure on a detached pthread behind a CWinThread object. CreateThread lists the object
 * as live and counts a worker started, then holds the new thread at a gate until the handle and
 * kernel thread id are stored. ThreadStart then runs the procedure, unlists the object, deletes it
 * when it is auto-delete and counts the worker ended. FailThreadCreations makes that many later
 * creations fail with EAGAIN.
 */
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>

#include <qymfc/trace.h>
#include <qymfc/win_thread.h>

#include <window_system/thread_creation.h>
#include <window_system/window_system.h>

namespace {

// The threads whose procedures have not returned. A worker that ends the process never
// returns; its object stays listed, and so reachable, to the end.
struct LiveThreads {
  std::mutex lock;
  std::set<CWinThread*> threads;
};

LiveThreads& Live() {
  // Never freed, so the set stays usable while detached threads are still finishing during exit.
  static LiveThreads* live = new LiveThreads;
  return *live;
}

// The new thread tells its identifier, then waits at the gate until its creator has
// filled the thread object in.
struct StartGate {
  std::mutex lock;
  std::condition_variable changed;
  DWORD threadId = 0;
  bool started = false;
  bool open = false;
};

struct StartArgs {
  CWinThread* thread;
  AFX_THREADPROC proc;
  LPVOID param;
  std::shared_ptr<StartGate> gate;
};

void* ThreadStart(void* raw) {
  std::unique_ptr<StartArgs> args(static_cast<StartArgs*>(raw));
  {
    StartGate& gate = *args->gate;
    std::unique_lock<std::mutex> guard(gate.lock);
    gate.threadId = static_cast<DWORD>(syscall(SYS_gettid));
    gate.started = true;
    gate.changed.notify_all();
    // Until the gate opens, the procedure cannot run, nor delete an auto-delete object, before its
    // creator has stored m_hThread and m_nThreadID.
    gate.changed.wait(guard, [&] { return gate.open; });
  }
  args->proc(args->param);
  CWinThread* thread = args->thread;
  {
    LiveThreads& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    live.threads.erase(thread);
  }
  if (thread->m_bAutoDelete) delete thread;
  qymfc::detail::WorkerEnded();
  return nullptr;
}

std::atomic<int> g_refusedCreations{0};

bool TakeRefusal() {
  int left = g_refusedCreations.load();
  // Retries when another creation took a refusal between the load and the exchange; with a count
  // of 2, exactly two creations fail.
  while (left > 0 && !g_refusedCreations.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}

}  // namespace

namespace qymfc::detail {
void FailThreadCreations(int count) { g_refusedCreations = count; }
}  // namespace qymfc::detail

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam) {}

CWinThread::~CWinThread() = default;

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES) {
  if (!m_pfnThreadProc) return FALSE;
  if (dwCreateFlags != 0) {
    TRACE(traceAppMsg, 0, "Error: thread creation flags 0x%X are not supported.\n", static_cast<unsigned>(dwCreateFlags));
    return FALSE;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (nStackSize) pthread_attr_setstacksize(&attr, std::max<size_t>(nStackSize, PTHREAD_STACK_MIN));

  auto gate = std::make_shared<StartGate>();
  auto* args = new StartArgs{this, m_pfnThreadProc, m_pThreadParams, gate};
  {
    // Listed and counted before the thread exists, so a procedure that returns at once never
    // unlists or counts down first.
    LiveThreads& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    live.threads.insert(this);
  }
  qymfc::detail::WorkerStarted();
  pthread_t id;
  const int error = TakeRefusal() ? EAGAIN : pthread_create(&id, &attr, ThreadStart, args);
  pthread_attr_destroy(&attr);
  // No thread took args, so it is freed here and the listing and count are undone.
  if (error) {
    delete args;
    {
      LiveThreads& live = Live();
      std::lock_guard<std::mutex> guard(live.lock);
      live.threads.erase(this);
    }
    qymfc::detail::WorkerEnded();
    return FALSE;
  }
  {
    std::unique_lock<std::mutex> guard(gate->lock);
    // Both the creator and the new thread hold the gate through shared_ptr, and the last one to
    // let go frees it.
    gate->changed.wait(guard, [&] { return gate->started; });
    m_hThread = reinterpret_cast<HANDLE>(id);
    m_nThreadID = gate->threadId;
    gate->open = true;
    gate->changed.notify_all();
  }
  return TRUE;
}

BOOL CWinThread::InitInstance() { return FALSE; }
int CWinThread::ExitInstance() { return 0; }
int CWinThread::Run() { return ExitInstance(); }

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  // Only the first such call is reported, on standard error; the thread still starts.
  if (nPriority != THREAD_PRIORITY_NORMAL) {
    static std::once_flag traced;
    std::call_once(traced, [nPriority] {
      std::fprintf(stderr, "AfxBeginThread: thread priority %d is not supported; the thread runs at normal priority\n",
                   nPriority);
    });
  }
  CWinThread* thread = new CWinThread(pfnThreadProc, pParam);
  if (!thread->CreateThread(dwCreateFlags, nStackSize, lpSecurityAttrs)) {
    // CreateThread has already undone its listing, so nothing else still points at the object.
    delete thread;
    return nullptr;
  }
  return thread;
}
