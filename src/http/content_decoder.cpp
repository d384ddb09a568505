// SPDX-License-Identifier: MIT
#include "http/content_decoder.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <ostream>

namespace pexom {

namespace {

// The window a zstd frame may ask for: 8 MiB, as RFC 9659 has HTTP recipients accept.
constexpr int kZstdWindowLogMax = 23;

// A library may refuse a null pointer even for no bytes: an empty span gets a valid one.
const unsigned char* InPointer(std::span<const unsigned char> bytes) {
    static const unsigned char kNone = 0;
    return bytes.empty() ? &kNone : bytes.data();
}
unsigned char* OutPointer(std::span<unsigned char> bytes, unsigned char& spare) {
    return bytes.empty() ? &spare : bytes.data();
}

// gzip (RFC 1952: its header, and the CRC-32 and length of its trailer, checked) and deflate,
// the zlib format (RFC 1950) or, as browsers also accept, bare deflate data (RFC 1951): which
// one the first two bytes tell.
class ZlibDecoder final : public ContentDecoder {
  public:
    explicit ZlibDecoder(Coding coding) : m_wrapperKnown(coding == Coding::Gzip) {}
    ~ZlibDecoder() override {
        if (m_started) {
            inflateEnd(&m_stream);
        }
    }
    ZlibDecoder(const ZlibDecoder&) = delete;
    ZlibDecoder& operator=(const ZlibDecoder&) = delete;

    // gzip alone: its wrapper is the one zlib reads with 16 added to the window bits.
    bool Start() {
        m_started = inflateInit2(&m_stream, m_wrapperKnown ? 16 + MAX_WBITS : MAX_WBITS) == Z_OK;
        return m_started;
    }

    DecodeProgress Decode(std::span<const unsigned char> input,
                          std::span<unsigned char> output) override {
        DecodeProgress progress;
        if (!m_wrapperKnown) {
            size_t take = std::min(input.size(), m_first.size() - m_firstHeld);
            std::copy_n(input.begin(), take, m_first.begin() + static_cast<ptrdiff_t>(m_firstHeld));
            m_firstHeld += take;
            progress.consumed = take;
            input = input.subspan(take);
            if (m_firstHeld < m_first.size()) {
                return progress;
            }
            if (inflateReset2(&m_stream, IsZlibHeader() ? MAX_WBITS : -MAX_WBITS) != Z_OK) {
                progress.state = DecodeState::Failed;
                return progress;
            }
            m_wrapperKnown = true;
            m_firstPending = m_first.size();
        }
        if (m_firstPending > 0) {
            // The two bytes read to tell the wrapper go first.
            DecodeProgress first = Inflate(std::span(m_first).last(m_firstPending), output);
            m_firstPending -= first.consumed;
            progress.produced = first.produced;
            progress.state = first.state;
            if (first.state != DecodeState::Running || m_firstPending > 0) {
                return progress;
            }
            output = output.subspan(first.produced);
        }
        DecodeProgress rest = Inflate(input, output);
        progress.consumed += rest.consumed;
        progress.produced += rest.produced;
        progress.state = rest.state;
        return progress;
    }

  private:
    // RFC 1950: the deflate method with a window of at most 32 KiB, and a check that makes
    // the first two bytes a multiple of 31.
    bool IsZlibHeader() const {
        return (m_first[0] & 0x0F) == Z_DEFLATED && (m_first[0] >> 4) <= 7 &&
               ((m_first[0] << 8) | m_first[1]) % 31 == 0;
    }

    DecodeProgress Inflate(std::span<const unsigned char> input, std::span<unsigned char> output) {
        unsigned char spare = 0;
        m_stream.next_in = const_cast<Bytef*>(InPointer(input));
        m_stream.avail_in = static_cast<uInt>(input.size());
        m_stream.next_out = OutPointer(output, spare);
        m_stream.avail_out = static_cast<uInt>(output.size());
        int result = inflate(&m_stream, Z_NO_FLUSH);
        DecodeProgress progress{input.size() - m_stream.avail_in,
                                output.size() - m_stream.avail_out, DecodeState::Running};
        // No progress possible (no input, or no room) is not a fault of the stream.
        if (result == Z_STREAM_END) {
            progress.state = DecodeState::StreamEnded;
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            progress.state = DecodeState::Failed;
        }
        return progress;
    }

    z_stream m_stream{};
    bool m_started = false;
    bool m_wrapperKnown;
    std::array<unsigned char, 2> m_first{};
    size_t m_firstHeld = 0;
    size_t m_firstPending = 0;
};

// br (RFC 7932), in the standard window (no large-window extension).
class BrotliDecoder final : public ContentDecoder {
  public:
    BrotliDecoder() : m_state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
    ~BrotliDecoder() override {
        if (m_state != nullptr) {
            BrotliDecoderDestroyInstance(m_state);
        }
    }
    BrotliDecoder(const BrotliDecoder&) = delete;
    BrotliDecoder& operator=(const BrotliDecoder&) = delete;

    bool Start() const { return m_state != nullptr; }

    DecodeProgress Decode(std::span<const unsigned char> input,
                          std::span<unsigned char> output) override {
        unsigned char spare = 0;
        const uint8_t* in = InPointer(input);
        size_t inLeft = input.size();
        uint8_t* out = OutPointer(output, spare);
        size_t outLeft = output.size();
        BrotliDecoderResult result =
            BrotliDecoderDecompressStream(m_state, &inLeft, &in, &outLeft, &out, nullptr);
        DecodeProgress progress{input.size() - inLeft, output.size() - outLeft,
                                DecodeState::Running};
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            progress.state = DecodeState::StreamEnded;
        } else if (result == BROTLI_DECODER_RESULT_ERROR) {
            progress.state = DecodeState::Failed;
        }
        return progress;
    }

  private:
    BrotliDecoderState* m_state;
};

// zstd (RFC 8878): its first frame, checksum included when the frame has one.
class ZstdDecoder final : public ContentDecoder {
  public:
    ZstdDecoder() : m_stream(ZSTD_createDStream()) {}
    ~ZstdDecoder() override { ZSTD_freeDStream(m_stream); }
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    bool Start() const {
        return m_stream != nullptr && !ZSTD_isError(ZSTD_DCtx_setParameter(
                                          m_stream, ZSTD_d_windowLogMax, kZstdWindowLogMax));
    }

    DecodeProgress Decode(std::span<const unsigned char> input,
                          std::span<unsigned char> output) override {
        ZSTD_inBuffer in{input.data(), input.size(), 0};
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        size_t result = ZSTD_decompressStream(m_stream, &out, &in);
        DecodeProgress progress{in.pos, out.pos, DecodeState::Running};
        if (ZSTD_isError(result)) {
            progress.state = DecodeState::Failed;
        } else if (result == 0) {
            // The frame is decoded and all of it has been written out.
            progress.state = DecodeState::StreamEnded;
        }
        return progress;
    }

  private:
    ZSTD_DStream* m_stream;
};

template <typename Decoder, typename... Args>
std::unique_ptr<ContentDecoder> Started(Args... args) {
    auto decoder = std::make_unique<Decoder>(args...);
    if (!decoder->Start()) {
        return nullptr;
    }
    return decoder;
}

}  // namespace

const char* ToString(DecodeState value) {
    switch (value) {
        case DecodeState::Running:
            return "Running";
        case DecodeState::StreamEnded:
            return "StreamEnded";
        case DecodeState::Failed:
            return "Failed";
    }
    return "?";
}

void PrintTo(DecodeState value, std::ostream* out) {
    *out << ToString(value);
}

std::unique_ptr<ContentDecoder> MakeContentDecoder(Coding coding) {
    switch (coding) {
        case Coding::Identity:
            break;
        case Coding::Gzip:
        case Coding::Deflate:
            return Started<ZlibDecoder>(coding);
        case Coding::Brotli:
            return Started<BrotliDecoder>();
        case Coding::Zstd:
            return Started<ZstdDecoder>();
    }
    return nullptr;
}

bool ContentDecoding::Begin(const CodingStack& stack) {
    Reset();
    std::span<const Coding> applied = stack.Applied();
    for (auto coding = applied.rbegin(); coding != applied.rend(); ++coding) {
        Stage& stage = m_stages[m_count];
        stage.decoder = MakeContentDecoder(*coding);
        if (!stage.decoder) {
            Reset();
            return false;
        }
        ++m_count;
    }
    return true;
}

void ContentDecoding::Reset() {
    for (size_t at = 0; at < m_count; ++at) {
        m_stages[at].decoder.reset();
        m_stages[at].state = DecodeState::Running;
        m_stages[at].outFill = 0;
    }
    m_count = 0;
    m_state = DecodeState::Running;
}

DecodeProgress ContentDecoding::RunStage(size_t at, std::span<const unsigned char> input,
                                         std::span<unsigned char> output) {
    Stage& stage = m_stages[at];
    if (stage.state == DecodeState::StreamEnded) {
        return {input.size(), 0, DecodeState::StreamEnded};  // what follows a stream is not body
    }
    DecodeProgress progress = stage.decoder->Decode(input, output);
    stage.state = progress.state;
    return progress;
}

DecodeProgress ContentDecoding::Decode(std::span<const unsigned char> input,
                                       std::span<unsigned char> output) {
    DecodeProgress total;
    for (bool moved = true; moved && m_state == DecodeState::Running;) {
        moved = false;
        for (size_t at = 0; at < m_count && m_state == DecodeState::Running; ++at) {
            bool first = at == 0;
            bool last = at + 1 == m_count;
            Stage* before = first ? nullptr : &m_stages[at - 1];
            Stage& stage = m_stages[at];
            auto in = first ? input.subspan(total.consumed)
                            : std::span<const unsigned char>(before->out).first(before->outFill);
            auto out =
                last ? output.subspan(total.produced) : std::span(stage.out).subspan(stage.outFill);
            DecodeProgress step = RunStage(at, in, out);
            if (first) {
                total.consumed += step.consumed;
            } else {
                std::copy(in.begin() + static_cast<ptrdiff_t>(step.consumed), in.end(),
                          before->out.begin());
                before->outFill -= step.consumed;
            }
            (last ? total.produced : stage.outFill) += step.produced;
            moved = moved || step.consumed > 0 || step.produced > 0;
            if (step.state == DecodeState::Failed) {
                m_state = DecodeState::Failed;
            }
        }
        if (m_state == DecodeState::Running &&
            std::all_of(m_stages.begin(), m_stages.begin() + static_cast<ptrdiff_t>(m_count),
                        [](const Stage& s) { return s.state == DecodeState::StreamEnded; })) {
            m_state = DecodeState::StreamEnded;
        }
    }
    if (m_state == DecodeState::StreamEnded) {
        total.consumed = input.size();
    }
    total.state = m_state;
    return total;
}

}  // namespace pexom
