/*
 * Moves sealed content in batches through long-lived worker threads. TWorker runs queued tasks one
 * at a time on its own thread, and one mutex guards the queue, the busy flag and the first error.
 * TPipeline pairs two plaintext buffers and two sealed buffers with a reader worker and a writer
 * worker. TChunkOpener splits a batch's chunks between the caller and a helper worker through one
 * atomic counter tagged with the batch number.
 */
#include "core/jobs/sealed_pipeline.h"

#include <sodium.h>

#include <algorithm>
#include <utility>

namespace qvr {

namespace sealed {

std::size_t BatchChunks(std::size_t chunkSize)
{
    // Chunks that fit in kBatchBytes, kept between 1 and kBatchChunks. A chunk twice
    // kSealChunkSize gives 16; a chunk larger than kBatchBytes gives 0, which is raised to 1.
    return std::clamp<std::size_t>(kBatchBytes / chunkSize, 1, kBatchChunks);
}

TWorker::TWorker() : fThread([this] { Loop(); }) {}

TWorker::~TWorker()
{
    // Queued tasks finish first. Loop returns only once the queue is empty, and an error that is
    // still held is dropped.
    Wait();
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fQuit = true;
    }
    fWake.notify_all();
    fThread.join();
}

void TWorker::Start(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fTasks.push_back(std::move(task));
    }
    fWake.notify_all();
}

void TWorker::Finish()
{
    Wait();
    std::lock_guard<std::mutex> lock(fMutex);
    // The error is taken out with exchange, so it is raised once; a later Finish succeeds unless a
    // new task fails.
    if (fError)
        std::rethrow_exception(std::exchange(fError, nullptr));
}

void TWorker::Wait()
{
    std::unique_lock<std::mutex> lock(fMutex);
    // fBusy is needed because Loop pops a task before running it. Checking only for an empty queue
    // would let Wait return while that task still runs.
    fDone.wait(lock, [this] { return !fBusy && fTasks.empty(); });
}

void TWorker::Loop()
{
    std::unique_lock<std::mutex> lock(fMutex);
    for (;;) {
        fWake.wait(lock, [this] { return fQuit || !fTasks.empty(); });
        if (fTasks.empty())
            return; // quit, and nothing left to do
        std::function<void()> task = std::move(fTasks.front());
        fTasks.pop_front();
        fBusy = true;
        lock.unlock();
        std::exception_ptr error;
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        // The task's captures are destroyed before the lock is taken again and the waiters are
        // woken.
        task = nullptr;
        lock.lock();
        if (error && !fError)
            fError = error;
        fBusy = false;
        fDone.notify_all();
    }
}

TWipedBuffer::TWipedBuffer(std::size_t size) : fData(new std::uint8_t[size]), fSize(size) {}

TWipedBuffer::~TWipedBuffer()
{
    sodium_memzero(fData.get(), fSize);
}

namespace {

std::array<std::unique_ptr<TWipedBuffer>, 2> TwoBuffers(std::size_t size)
{
    return {std::make_unique<TWipedBuffer>(size), std::make_unique<TWipedBuffer>(size)};
}

} // namespace

// The buffers come before the threads: memory the file cannot have is
// reported as such, before any thread starts.
TPipeline::TPipeline(std::size_t chunkSize)
    : fChunks(BatchChunks(chunkSize)), fPlain(TwoBuffers(fChunks * chunkSize)),
      fSealed(TwoBuffers(fChunks * (chunkSize + kSealAuthBytes)))
{
}

TPipeline::~TPipeline()
{
    fReader.Wait();
    fWriter.Wait();
}

void TPipeline::ReadAhead(TInputFile& in, std::uint8_t* p, std::size_t count, std::function<void()> shortRead)
{
    fReadBytes = count;
    // The task writes fReadBytes, and ReadDone reads it only after Finish, whose lock orders the
    // write before the read.
    fReader.Start([this, &in, p, count, shortRead = std::move(shortRead)] {
        fReadBytes = in.Read(p, count);
        if (fReadBytes != count && shortRead)
            shortRead();
    });
}

std::size_t TPipeline::ReadDone()
{
    fReader.Finish();
    return fReadBytes;
}

void TPipeline::WriteBehind(TDCP_stream& out, const std::uint8_t* p, std::size_t count)
{
    // Calling Finish first keeps at most one write pending. It also raises the previous write's
    // error before another write is queued.
    fWriter.Finish();
    fWriter.Start([&out, p, count] { out.Write(p, count); });
}

void TPipeline::FinishWriting()
{
    fWriter.Finish();
}

void TChunkOpener::Open(TChunk* chunks, std::size_t count)
{
    const std::uint32_t batch = ++fBatch;
    // fDone is reset before fNext names the new batch, so no chunk of that batch can be counted
    // before the reset. For batch 3, fNext starts at 3 << 32, and the takes give indices 0 to
    // count - 1.
    fDone.store(0);
    fNext.store(std::uint64_t(batch) << 32);
    if (count > 1)
        fHelper.Start([this, chunks, count, batch] { Work(chunks, count, batch); });
    Work(chunks, count, batch);
    for (std::uint32_t done = fDone.load(); done < count; done = fDone.load())
        fDone.wait(done);
}

bool TChunkOpener::Take(std::uint32_t batch, std::size_t count, std::size_t& index)
{
    std::uint64_t next = fNext.load();
    for (;;) {
        if (std::uint32_t(next >> 32) != batch || std::uint32_t(next) >= count)
            return false;
        if (fNext.compare_exchange_weak(next, next + 1)) {
            index = std::uint32_t(next);
            return true;
        }
    }
}

void TChunkOpener::Work(TChunk* chunks, std::size_t count, std::uint32_t batch)
{
    std::size_t j;
    while (Take(batch, count, j)) {
        OpenChunk(chunks[j]);
        // Only the chunk that brings the total to count wakes the waiting caller.
        if (fDone.fetch_add(1) + 1 == count)
            fDone.notify_all();
    }
}

} // namespace sealed

} // namespace qvr
