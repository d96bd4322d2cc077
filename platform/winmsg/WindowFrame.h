#pragma once

#include <QByteArray>
#include <QtEndian>

// The bytes on a message socket: one request frame from the sender, then one
// acknowledgement frame from the receiver after its dispatch function
// returned. Little-endian, header followed by the payload.
namespace WindowFrame {

constexpr quint32 RequestMagic = 0x314d5753; // "SWM1"
constexpr quint32 AckMagic = 0x414d5753;     // "SWMA"
constexpr int HeaderSize = 4 + 4 + 8 + 4;    // magic, number, wParam, length
constexpr int AckSize = 4;
constexpr quint32 MaxPayload = 256u << 20;

struct Header
{
    qint32 number = 0;
    quint64 wParam = 0;
    quint32 length = 0;
};

inline QByteArray request(qint32 number, quint64 wParam, const QByteArray &data)
{
    QByteArray frame(HeaderSize, Qt::Uninitialized);
    char *p = frame.data();
    qToLittleEndian<quint32>(RequestMagic, p);
    qToLittleEndian<qint32>(number, p + 4);
    qToLittleEndian<quint64>(wParam, p + 8);
    qToLittleEndian<quint32>(quint32(data.size()), p + 16);
    frame.append(data);
    return frame;
}

// False when the bytes are not a valid header.
inline bool readHeader(const QByteArray &buffer, Header *header)
{
    const char *p = buffer.constData();
    if (qFromLittleEndian<quint32>(p) != RequestMagic)
        return false;
    header->number = qFromLittleEndian<qint32>(p + 4);
    header->wParam = qFromLittleEndian<quint64>(p + 8);
    header->length = qFromLittleEndian<quint32>(p + 16);
    return header->length <= MaxPayload;
}

inline QByteArray ack()
{
    QByteArray frame(AckSize, Qt::Uninitialized);
    qToLittleEndian<quint32>(AckMagic, frame.data());
    return frame;
}

inline bool isAck(const QByteArray &buffer)
{
    return buffer.size() >= AckSize && qFromLittleEndian<quint32>(buffer.constData()) == AckMagic;
}

} // namespace WindowFrame
