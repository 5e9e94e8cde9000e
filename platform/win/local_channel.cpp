#include "platform/win/local_channel.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/rtl/exception.h"

namespace win {

namespace {

QByteArray Frame(std::string_view text) {
  QByteArray frame;
  const auto n = static_cast<std::uint32_t>(text.size());
  for (int i = 0; i < 4; ++i)
    frame.append(static_cast<char>((n >> (8 * i)) & 0xFF));
  frame.append(text.data(), static_cast<qsizetype>(text.size()));
  return frame;
}

enum class FrameState { Partial, Complete, Bad };

// A whole frame at the start of the buffer goes to `text`.
FrameState TakeFrame(const QByteArray &buffer, std::string &text) {
  if (buffer.size() < 4)
    return FrameState::Partial;
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i)
    n |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[i])) << (8 * i);
  if (n > MaxChannelText)
    return FrameState::Bad;
  if (static_cast<std::uint64_t>(buffer.size()) < 4ull + n)
    return FrameState::Partial;
  text.assign(buffer.constData() + 4, n);
  return FrameState::Complete;
}

bool IsChannelName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size() ||
      !IsChannelKind(name.substr(0, dot)))
    return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dot) + 1, name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// The connecting process runs as this process's user. The folder already
// keeps other users out; the check also holds where a privileged process
// could reach in.
bool IsOwnUserPeer(qintptr descriptor) {
  struct ucred peer {};
  socklen_t size = sizeof peer;
  return getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         size == sizeof peer && peer.uid == geteuid();
}

std::string ChannelPath(std::string_view name) {
  return ChannelFolder() + "/" + std::string(name);
}

QString NativeQString(const std::string &native) {
  return QString::fromLocal8Bit(native.data(), static_cast<qsizetype>(native.size()));
}

} // namespace

std::string ChannelFolder() {
  const std::string folder = fs::ToNative(fs::PrivateTempDir()) + "/channels";
  // The private folder keeps everyone else out; the channel folder itself
  // must still be a real folder of ours.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw rtl::Exception("不能创建临时文件!");
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    throw rtl::Exception("不能创建临时文件!");
  if ((st.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0)
    throw rtl::Exception("不能创建临时文件!");
  return folder;
}

bool IsChannelKind(std::string_view kind) {
  return !kind.empty() && std::all_of(kind.begin(), kind.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

struct TLocalChannel::Impl {
  std::string name;
  Handler handler;
  QLocalServer server;

  void Accept() {
    while (QLocalSocket *socket = server.nextPendingConnection()) {
      if (!IsOwnUserPeer(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        std::string request;
        switch (TakeFrame(*buffer, request)) {
        case FrameState::Partial:
          return;
        case FrameState::Bad:
          socket->abort();
          return;
        case FrameState::Complete:
          break;
        }
        buffer->clear();
        std::string answer;
        try {
          answer = handler(request);
        } catch (...) {
          // A request the program cannot serve gets no answer.
          socket->abort();
          return;
        }
        if (answer.size() > MaxChannelText)
          answer.clear();
        socket->write(Frame(answer));
        socket->flush();
        socket->disconnectFromServer();
      });
    }
  }
};

TLocalChannel::TLocalChannel(std::string_view kind, Handler handler)
    : impl_(std::make_unique<Impl>()) {
  if (!IsChannelKind(kind))
    throw rtl::Exception("bad channel kind: " + std::string(kind));
  impl_->name = std::string(kind) + "." + std::to_string(getpid());
  impl_->handler = std::move(handler);
  const QString path = NativeQString(ChannelPath(impl_->name));
  // A socket left by an earlier process of the same number is stale.
  QLocalServer::removeServer(path);
  impl_->server.setSocketOptions(QLocalServer::UserAccessOption);
  if (!impl_->server.listen(path))
    throw rtl::Exception("can not listen on channel " + impl_->name);
  Impl *impl = impl_.get();
  QObject::connect(&impl_->server, &QLocalServer::newConnection, &impl_->server,
                   [impl] { impl->Accept(); });
}

TLocalChannel::~TLocalChannel() {
  impl_->server.close();
}

const std::string &TLocalChannel::Name() const {
  return impl_->name;
}

std::vector<std::string> ListLocalChannels(std::string_view kind) {
  std::vector<std::string> names;
  if (!IsChannelKind(kind))
    return names;
  const auto entries = fs::ListDir(fs::FromNative(ChannelFolder()));
  if (!entries)
    return names;
  const std::string prefix = std::string(kind) + ".";
  const std::string own = prefix + std::to_string(getpid());
  for (const fs::DirEntry &e : *entries)
    if (e.name.size() > prefix.size() && e.name.compare(0, prefix.size(), prefix) == 0 &&
        e.name != own && IsChannelName(e.name))
      names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> SendLocalText(std::string_view name, std::string_view text,
                                         int timeoutMs) {
  if (!IsChannelName(name) || text.size() > MaxChannelText)
    return std::nullopt;
  QDeadlineTimer deadline(std::max(timeoutMs, 0));
  QLocalSocket socket;
  socket.connectToServer(NativeQString(ChannelPath(name)));
  if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
    return std::nullopt;
  socket.write(Frame(text));
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
      return std::nullopt;
  QByteArray buffer;
  std::string answer;
  for (;;) {
    buffer.append(socket.readAll());
    switch (TakeFrame(buffer, answer)) {
    case FrameState::Complete:
      return answer;
    case FrameState::Bad:
      return std::nullopt;
    case FrameState::Partial:
      break;
    }
    if (deadline.hasExpired() ||
        (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())) &&
         socket.bytesAvailable() == 0))
      return std::nullopt;
  }
}

} // namespace win
