#include "communicator/HttpPost.h"

#include "common/AppWire.h"

#include <curl/curl.h>
#include <memory>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace tally {

namespace {

constexpr qint64 kMaxHead = 64 * 1024;
// How long making the connection and the TLS handshake may take, within the whole deadline.
constexpr std::chrono::milliseconds kConnectTimeOut = std::chrono::seconds(30);

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// Whether a head's first line is an HTTP/1.x status line: the version, a space, three digits,
// then the end of the line or a space and the reason. libcurl takes any line that starts with
// "HTTP/" as a 200, which would let a body that is no answer pass for one.
bool isStatusLine(QByteArrayView line) {
    const auto digit = [&line](qsizetype at) { return line.at(at) >= '0' && line.at(at) <= '9'; };
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || !digit(7) || line.at(8) != ' ' ||
        !digit(9) || !digit(10) || !digit(11))
        return false;
    const QByteArrayView rest = line.sliced(12);
    return rest == "\r\n" || rest == "\n" || rest.startsWith(' ');
}

// One transfer: its options and what curl's callbacks saw of the answer.
class Transfer {
public:
    Transfer(const QString& extraAuthorities, PostLimits limits)
        : m_easy(curl_easy_init(), &curl_easy_cleanup), m_headers(nullptr, &curl_slist_free_all),
          m_extraAuthorities(extraAuthorities), m_limits(limits) {}

    HttpOutcome run(const QUrl& url, const QByteArray& body) {
        if (!m_easy)
            return failed(AppCallError::Transport, QStringLiteral("the HTTP library cannot start"));
        for (const char* header : {"Content-Type: application/json", "Accept: application/json",
                                   "Connection: close", "Expect:"}) {
            curl_slist* const list = curl_slist_append(m_headers.get(), header);
            if (!list)
                return failed(AppCallError::Transport, QStringLiteral("out of memory"));
            if (!m_headers)
                m_headers.reset(list); // the list's head, which later appends keep
        }
        // The user name and password of an address are never sent.
        const QByteArray address =
            url.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded).toUtf8();
        const qint64 timeOutMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_limits.timeOut).count();
        const CURLcode set = configure(address, body, timeOutMs);
        if (set != CURLE_OK)
            return failed(AppCallError::Transport,
                          QStringLiteral("the HTTP library refuses an option: %1")
                              .arg(QString::fromUtf8(curl_easy_strerror(set))));
        return outcome(curl_easy_perform(m_easy.get()));
    }

private:
    enum class Stop { None, Status, TooLarge, LongHead, NotStatusLine, Authorities };

    CURLcode configure(const QByteArray& address, const QByteArray& body, qint64 timeOutMs) {
        CURL* const easy = m_easy.get();
        const auto options = {
            curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_error),
            curl_easy_setopt(easy, CURLOPT_URL, address.constData()),
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"),
            curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)),
            curl_easy_setopt(easy, CURLOPT_POST, 1L),
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.constData()),
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size())),
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers.get()),
            // One request on the wire for each attempt: a fresh connection, never reused, and
            // no redirect, proxy or stored login that could send the request again or elsewhere.
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L),
            curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L),
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L),
            curl_easy_setopt(easy, CURLOPT_PROXY, ""),
            curl_easy_setopt(easy, CURLOPT_NETRC, long(CURL_NETRC_IGNORED)),
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L),
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(timeOutMs)),
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(kConnectTimeOut.count())),
            curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2)),
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L),
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L),
            curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader),
            curl_easy_setopt(easy, CURLOPT_HEADERDATA, this),
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody),
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, this),
        };
        for (const CURLcode code : options)
            if (code != CURLE_OK)
                return code;
        if (const CURLcode code =
                curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Transfer::onTlsContext);
            code != CURLE_OK)
            return code;
        return curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
    }

    // The index under which a TLS context keeps its transfer.
    static int transferIndex() {
        static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return index;
    }

    // Notes a certificate that does not verify and leaves the verdict as it is: libcurl reports
    // some such failures as a handshake that broke off, which they are not.
    static int onVerify(int verified, X509_STORE_CTX* store) {
        if (verified)
            return verified;
        const auto* const ssl = static_cast<const SSL*>(
            X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        if (ssl) {
            auto* const transfer =
                static_cast<Transfer*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), transferIndex()));
            if (transfer)
                transfer->m_certificateRefused = true;
        }
        return verified;
    }

    // The connection's TLS context: the certificate check is watched, and the extra
    // authorities join those curl loaded from the system.
    static CURLcode onTlsContext(CURL*, void* context, void* self) {
        auto* const transfer = static_cast<Transfer*>(self);
        auto* const tls = static_cast<SSL_CTX*>(context);
        if (SSL_CTX_set_ex_data(tls, transferIndex(), transfer) != 1)
            return CURLE_OUT_OF_MEMORY;
        SSL_CTX_set_verify(tls, SSL_CTX_get_verify_mode(tls), &Transfer::onVerify);
        if (transfer->m_extraAuthorities.isEmpty())
            return CURLE_OK;
        X509_STORE* const store = SSL_CTX_get_cert_store(tls);
        if (X509_STORE_load_file(store, transfer->m_extraAuthorities.toLocal8Bit().constData()) ==
            1)
            return CURLE_OK;
        ERR_clear_error();
        transfer->m_stop = Stop::Authorities;
        return CURLE_SSL_CACERT_BADFILE;
    }

    // Each line of the answer's head; at the blank line that ends a final head, the status and
    // the announced length decide whether the body is wanted.
    static size_t onHeader(char* data, size_t, size_t count, void* self) {
        auto* const transfer = static_cast<Transfer*>(self);
        transfer->m_headBytes += qint64(count);
        if (transfer->m_headBytes > kMaxHead) {
            transfer->m_stop = Stop::LongHead;
            return 0;
        }
        const QByteArrayView line(data, qsizetype(count));
        if (transfer->m_atStatusLine) {
            transfer->m_atStatusLine = false;
            if (!isStatusLine(line)) {
                transfer->m_stop = Stop::NotStatusLine;
                return 0;
            }
        }
        if (line != "\r\n" && line != "\n")
            return count;
        long status = 0;
        curl_easy_getinfo(transfer->m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status >= 100 && status < 200) {
            transfer->m_headBytes = 0; // an interim answer: the real one follows
            transfer->m_atStatusLine = true;
            return count;
        }
        transfer->m_headDone = true;
        transfer->m_status = int(status);
        if (status != 200) {
            transfer->m_stop = Stop::Status; // its body does not matter
            return 0;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(transfer->m_easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > transfer->m_limits.maxBody) {
            transfer->m_stop = Stop::TooLarge;
            transfer->m_tooLarge = length;
            return 0;
        }
        if (length > 0)
            transfer->m_body.reserve(qsizetype(length));
        return count;
    }

    static size_t onBody(char* data, size_t, size_t count, void* self) {
        auto* const transfer = static_cast<Transfer*>(self);
        const qint64 total = transfer->m_body.size() + qint64(count);
        if (total > transfer->m_limits.maxBody) {
            transfer->m_stop = Stop::TooLarge;
            transfer->m_tooLarge = total;
            return 0;
        }
        transfer->m_body.append(data, qsizetype(count));
        return count;
    }

    HttpOutcome outcome(CURLcode code) {
        switch (m_stop) {
        case Stop::Status:
            return {true, m_status, {}, 0, {}};
        case Stop::TooLarge:
            return failed(AppCallError::ReplyTooLarge,
                          QStringLiteral("the reply holds %1 bytes or more, more than the %2 "
                                         "accepted")
                              .arg(m_tooLarge)
                              .arg(m_limits.maxBody));
        case Stop::LongHead:
            return longHead();
        case Stop::NotStatusLine:
            return failed(AppCallError::MalformedReply,
                          QStringLiteral("the answer is not HTTP: its first line is not an "
                                         "HTTP/1.x status line"));
        case Stop::Authorities:
            return failed(AppCallError::Certificate,
                          QStringLiteral("the authorities file \"%1\" (TALLYMAKER_EXTRA_CA) "
                                         "cannot be read")
                              .arg(m_extraAuthorities));
        case Stop::None:
            break;
        }
        if (code == CURLE_OK)
            return {true, m_status, std::move(m_body), 0, {}};
        // libcurl gives up on a single head line of 100 KB as out of memory before it reaches
        // onHeader, which counts only whole lines.
        if (code == CURLE_OUT_OF_MEMORY && !m_headDone)
            return longHead();
        const QString why = m_error[0] != '\0' ? QString::fromUtf8(m_error)
                                               : QString::fromUtf8(curl_easy_strerror(code));
        switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return failed(AppCallError::TimedOut, QStringLiteral("no reply within the time-out"));
        case CURLE_SSL_CONNECT_ERROR:
            // Unless the certificate failed in it, the handshake broke off or found nothing in
            // common (a dropped connection, no TLS 1.2).
            if (m_certificateRefused)
                return failed(AppCallError::Certificate, why);
            return failed(AppCallError::Transport,
                          QStringLiteral("the TLS handshake failed: ") + why);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return failed(AppCallError::Certificate, why);
        case CURLE_GOT_NOTHING:
            return failed(AppCallError::Transport,
                          QStringLiteral("the server closed the connection without answering"));
        case CURLE_PARTIAL_FILE:
            return failed(
                AppCallError::Transport,
                QStringLiteral("the server closed the connection before its answer was complete"));
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_WEIRD_SERVER_REPLY:
            return failed(AppCallError::MalformedReply,
                          QStringLiteral("the answer is not HTTP: ") + why);
        default:
            return failed(AppCallError::Transport, why);
        }
    }

    static HttpOutcome longHead() {
        return failed(AppCallError::MalformedReply,
                      QStringLiteral("the answer is not HTTP: its head passes the %1 KiB accepted")
                          .arg(kMaxHead / 1024));
    }

    static HttpOutcome failed(long number, const QString& text) {
        return {false, 0, {}, number, text};
    }

    Easy m_easy;
    HeaderList m_headers;
    QString m_extraAuthorities;
    PostLimits m_limits;
    char m_error[CURL_ERROR_SIZE] = {};
    Stop m_stop = Stop::None;
    qint64 m_headBytes = 0;
    bool m_atStatusLine = true; // the next head line is a head's first
    bool m_headDone = false;    // the final head has ended
    bool m_certificateRefused = false;
    int m_status = 0;
    qint64 m_tooLarge = 0;
    QByteArray m_body;
};

} // namespace

HttpOutcome PostOnce(const QUrl& url, const QByteArray& body, const QString& extraAuthorities,
                     PostLimits limits) {
    Transfer transfer(extraAuthorities, limits);
    return transfer.run(url, body);
}

} // namespace tally
