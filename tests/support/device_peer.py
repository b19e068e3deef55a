#!/usr/bin/python3
"""An independent peer of the device service, built on Debian's python3-thrift.

  device_peer.py serve        serve the service on 127.0.0.1 (free port); prints "PORT <n>",
                              then "CALL <name>" for each oneway call it receives
  device_peer.py call PORT    call the service at 127.0.0.1:PORT and check the answers of the
                              C++ test handler; prints "OK" and exits 0 when all match
  device_peer.py encode       prints "<name> <hex>" for a few structures in binary protocol

The Python code of the service is generated from the same IDL into the package
device_protocol; PYTHONPATH must point at it.
"""

import sys

from thrift.Thrift import TApplicationException
from thrift.protocol import TBinaryProtocol
from thrift.server import TServer
from thrift.transport import TSocket, TTransport

from device_protocol import DeviceService
from device_protocol.ttypes import (
    BarcodeResult, DecodeStatus, DeviceInfo, DeviceNetEnvironment, Ethernet, Image,
    ImageDecodingResult, ImageFormat, JobVersion, PackageType, Point2D, Quadrilateral,
    ResultCollector, ReturnType, StartServiceResultEnum, StartSmartAutoLearnParameters,
    Symbology1D, Symbology2D, SymbologyType)


def sample_collector():
    """The same values as samplePeerCollector() of the C++ interop test."""
    code1 = BarcodeResult(
        symbologyType=SymbologyType.k1DSymbology, symbology1D=Symbology1D.CODE128,
        quadrilateral=Quadrilateral(Point2D(1, 2), Point2D(3, 4), Point2D(5, 6), Point2D(-7, -8)),
        angle=-90, pixelPerElement=0.1, moduleSize=2.5, numberOfCharacters=4,
        codeContent="Ab\u00e9", decodingTimeMs=17, contentMatched=True)
    code2 = BarcodeResult(symbologyType=SymbologyType.k2DSymbology, symbology2D=Symbology2D.QR)
    first = ImageDecodingResult(
        image=Image(width=3, height=2, rawData=bytes([0, 1, 2, 0, 254, 255]),
                    format=ImageFormat.Grayscale8),
        imageResult=[code1, code2], processTimeMs=40, imageAcquiringTimeMs=8,
        status=DecodeStatus.kDecodeSuccess)
    second = ImageDecodingResult(status=DecodeStatus.kDecodeNone)
    return ResultCollector(returnType=ReturnType.Success, results={10000: first, 20000: second})


def samples():
    return [
        ("collector", sample_collector()),
        ("netenv_default", DeviceNetEnvironment(returnType=ReturnType.Success)),
        ("netenv_full", DeviceNetEnvironment(
            returnType=ReturnType.ActionNotAllowed,
            ethernet=Ethernet(ipAddress="10.0.0.2", subNetMask="255.0.0.0", dhcpFlag=True,
                              gateWayAddress="10.0.0.1", dns1Address="8.8.8.8", dns2Address=""))),
        ("jobversion", JobVersion(version="1.2", major=1, minor=2, revision=-3)),
        ("package", PackageType(pack=bytes([0, 1, 0]))),
        ("smartparams", StartSmartAutoLearnParameters(arrIndex=120000, include1D=False, include2D=True)),
    ]


def encode(value):
    buffer = TTransport.TMemoryBuffer()
    value.write(TBinaryProtocol.TBinaryProtocol(buffer))
    return buffer.getvalue().hex()


def say(text):
    print(text, flush=True)


class Handler:
    def StartDeviceService(self, clientIp):
        if clientIp == "127.0.0.1":
            return StartServiceResultEnum.kServiceStarted
        return StartServiceResultEnum.kFailed_Unknown

    def EndDeviceService(self):
        say("CALL EndDeviceService")

    def RestartDevice(self):
        say("CALL RestartDevice")

    def GetDeviceGeneriaInfo(self):
        return DeviceInfo(firmwareVersion="2.1.0", serialNumber="SN-001", deviceName="Reader \u00e9")

    def GetJobTemplateVersion(self):
        return JobVersion(version="1.0", major=1, minor=0)

    def GetImageAndResult(self, attIndex):
        collector = sample_collector()
        if attIndex != 10000:
            collector.returnType = ReturnType.NewResultNotReady
        return collector

    def GetResultOnExtraImage(self, attIndex):
        return ImageDecodingResult(processTimeMs=attIndex, status=7)

    def SetParameterByXML(self, content, contengLength):
        if len(content.encode("utf-8")) == contengLength:
            return ReturnType.Success
        return ReturnType.WrongParameterValue

    def GetStatistics(self):
        return "frames=3"

    def ResetStatistics(self):
        return True

    def HandshakeOnSwitchTriggerMode(self, switchon):
        return switchon

    def UploadPackage(self, pack):
        if pack.result is None and pack.pack == bytes(range(256)):
            return ReturnType.Success
        return ReturnType.CorruptedFile

    def BackupPackage(self):
        return PackageType(pack=bytes(range(256)), result=False)

    def StartNetAutoSet(self):
        return None  # no result on the wire

    def GetTimestamp(self):
        raise TApplicationException(TApplicationException.UNKNOWN, "no clock here")

    def SetTimeStamp(self, timeStamp):
        return None


def serve():
    socket = TSocket.TServerSocket(host="127.0.0.1", port=0)
    socket.listen()
    socket.listen = lambda: None  # already listening; serve() must not bind again
    say("PORT %d" % socket.handle.getsockname()[1])
    server = TServer.TSimpleServer(
        DeviceService.Processor(Handler()), socket,
        TTransport.TBufferedTransportFactory(), TBinaryProtocol.TBinaryProtocolFactory())
    server.serve()


class Mismatch(Exception):
    pass


def expect(what, actual, expected):
    if actual != expected:
        raise Mismatch("%s: got %r, expected %r" % (what, actual, expected))


def call(port):
    socket = TSocket.TSocket("127.0.0.1", port)
    socket.setTimeout(10000)
    transport = TTransport.TBufferedTransport(socket)
    client = DeviceService.Client(TBinaryProtocol.TBinaryProtocol(transport))
    transport.open()

    expect("StartDeviceService", client.StartDeviceService("10.1.2.3"),
           StartServiceResultEnum.kFailed_TooMuchClientsConnected)
    expect("GetDeviceGeneriaInfo", client.GetDeviceGeneriaInfo(),
           DeviceInfo(loaderVersion="L1", deviceModel="M-100", deviceName="C++ reader"))
    expect("SendImageAndResult", client.SendImageAndResult(sample_collector()), True)
    expect("GetImageAndResult", client.GetImageAndResult(10000), sample_collector())
    expect("SetParameterByXML", client.SetParameterByXML("<v>\u00e9</v>", 9), ReturnType.Success)
    expect("ResetStatistics", client.ResetStatistics(), False)
    try:
        client.GetStatistics()
        raise Mismatch("GetStatistics: no exception")
    except TApplicationException as e:
        expect("GetStatistics exception type", e.type, TApplicationException.UNKNOWN)
        expect("GetStatistics exception text", e.message, "statistics unavailable")
    client.EndDeviceService()
    expect("GetTimestamp", client.GetTimestamp(), "2026-12-12 12:00:00")
    expect("SetTimeStamp", client.SetTimeStamp("2026"), None)
    client.RestartDevice()
    expect("BackupPackage", client.BackupPackage(), PackageType(pack=b"", result=None))
    expect("last", client.GetTimestamp(), "2026-12-12 12:00:00")
    transport.close()
    say("OK")


def main(argv):
    if len(argv) >= 2 and argv[1] == "serve":
        serve()
    elif len(argv) >= 3 and argv[1] == "call":
        try:
            call(int(argv[2]))
        except Mismatch as e:
            say("MISMATCH " + str(e))
            return 1
    elif len(argv) >= 2 and argv[1] == "encode":
        for name, value in samples():
            say("%s %s" % (name, encode(value)))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
