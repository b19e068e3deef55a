// RPC interface of the barcode reader. The reader serves it; the PC also serves it as a
// callback service to which the reader pushes images and results.

namespace cpp thrift
namespace py device_protocol

const string PROTOCOL_VERSION = "0.0.3"

enum DecodeStatus {
  kDecodeSuccess = 0,
  kDecodeFailure = 1,
  kDecodeNone = 2
}

enum PartType {
  kDevicePart = 0,
  kHostPart = 1,
  kOthers = 2
}

// Numbers and names follow QImage::Format, so a value converts by number alone.
enum ImageFormat {
  Invalid = 0,
  Mono = 1,
  MonoLSB = 2,
  Indexed8 = 3,
  RGB32 = 4,
  ARGB32 = 5,
  ARGB32_Premultiplied = 6,
  RGB16 = 7,
  ARGB8565_Premultiplied = 8,
  RGB666 = 9,
  ARGB6666_Premultiplied = 10,
  RGB555 = 11,
  ARGB8555_Premultiplied = 12,
  RGB888 = 13,
  RGB444 = 14,
  ARGB4444_Premultiplied = 15,
  RGBX8888 = 16,
  RGBA8888 = 17,
  RGBA8888_Premultiplied = 18,
  BGR30 = 19,
  A2BGR30_Premultiplied = 20,
  RGB30 = 21,
  A2RGB30_Premultiplied = 22,
  Alpha8 = 23,
  Grayscale8 = 24
}

enum ReturnType {
  Success = 0,
  ActionNotAllowed = 1,
  NewResultNotReady = 2,
  AutolearnStartFailed = 3,
  AutolearnCannotFindOptimum = 4,
  AutolearnTerminated = 5,
  AutolearnNotStarted = 6,
  CodeAutolearnFailure = 7,
  AutolearnStopped = 8,
  ChangeJobFailed = 9,
  WrongParameterValue = 10,
  SessionNotStarted = 11,
  CorruptedFile = 12,
  IncompatibleModel = 13,
  OutOfMemory = 14,
  NotSupportedValue = 15,
  UnknownError = 16
}

enum StartServiceResultEnum {
  kServiceStarted = 0,
  kFailed_ConfigurationSessionActive = 1,
  kFailed_TooMuchClientsConnected = 2,
  kFailed_Unknown = 3
}

enum SymbologyDigimarc {
  kDigimarc = 0
}

enum SymbologyPostalCodes {
  kAustraliaPost = 0,
  kRoyalMail45State = 1,
  kKIXCode = 2,
  kJapanPost = 3,
  kPlanet = 4,
  kPostNet = 5,
  kIntelligentMail = 6,
  kSwedishPostal = 7,
  kFinnishPost = 8
}

enum SymbologyType {
  k1DSymbology = 0,
  k2DSymbology = 1,
  kPostalCodesSymbology = 2,
  kVericodeSymbology = 3,
  kDigimarcSymbology = 4
}

enum SymbologyVericode {
  kVericode = 0
}

enum Symbology1D {
  EAN = 0,
  I25 = 1,
  DATABAR = 2,
  CODABAR = 3,
  CODE39 = 4,
  CODE93 = 5,
  CODE128 = 6
}

enum Symbology2D {
  DATA_MATRIX_ECC200 = 100,
  QR = 101,
  DOTCODE = 102
}

struct DeviceInfo {
  1: optional string loaderVersion,
  2: optional string bootVersion,
  3: optional string firmwareVersion,
  4: optional string serialNumber,
  5: optional string deviceModel,
  6: optional string deviceName
}

struct Ethernet {
  1: optional string ipAddress,
  2: optional string subNetMask,
  3: optional bool dhcpFlag,
  4: optional string gateWayAddress,
  5: optional string dns1Address,
  6: optional string dns2Address
}

struct DeviceNetEnvironment {
  1: ReturnType returnType,
  2: optional Ethernet ethernet
}

struct JobVersion {
  1: required string version,
  2: optional i16 major,
  3: optional i16 minor,
  4: optional i16 revision
}

struct PackageType {
  1: required binary pack,
  2: optional bool result
}

struct JobType {
  1: required string job
}

struct Image {
  1: required i32 width,
  2: required i32 height,
  3: required binary rawData,
  4: required ImageFormat format
}

struct Fov {
  1: required i32 widthMm,
  2: required i32 heightMm
}

struct AcquireImageResult {
  1: required ReturnType returnType,
  2: optional Image image,
  3: optional Fov fov
}

struct Point2D {
  1: required i16 x,
  2: required i16 y
}

struct Quadrilateral {
  1: required Point2D corner1,
  2: required Point2D corner2,
  3: required Point2D corner3,
  4: required Point2D corner4
}

struct BarcodeResult {
  1: required SymbologyType symbologyType,
  2: optional Symbology1D symbology1D,
  3: optional Symbology2D symbology2D,
  4: optional SymbologyPostalCodes symbologyPostalCodes,
  5: optional SymbologyVericode symbologyVericode,
  6: optional SymbologyDigimarc symbologyDigimarc,
  7: optional Quadrilateral quadrilateral,
  8: optional i16 angle,
  9: optional double pixelPerElement,
  10: optional double moduleSize,
  11: optional i16 numberOfCharacters,
  12: optional string codeContent,
  13: optional i32 decodingTimeMs,
  14: optional bool contentMatched
}

struct ImageDecodingResult {
  1: optional Image image,
  2: optional list<BarcodeResult> imageResult,
  3: optional i32 processTimeMs,
  4: optional i32 imageAcquiringTimeMs,
  5: optional DecodeStatus status
}

struct ResultCollector {
  1: required ReturnType returnType,
  2: optional map<i32, ImageDecodingResult> results
}

struct StartImageAutolearnParameters {
  1: optional i32 arrIndex,
  2: optional i32 maxExposureTimeUs
}

struct ImageAutoLearnResult {
  1: required ReturnType returnType,
  2: optional i16 percent,
  3: optional Image image,
  4: optional map<i32, string> paramResult
}

struct StartSmartAutoLearnParameters {
  1: optional i32 arrIndex,
  2: optional bool include1D,
  3: optional bool include2D,
  4: optional i32 maxExposureTimeUs
}

struct SmartAutoLearnResult {
  1: required ReturnType returnType,
  2: optional i16 percent,
  3: optional Image image,
  4: optional list<BarcodeResult> decodeResult,
  5: optional map<i32, string> paramResult
}

struct StartCodeAutoLearnParameters {
  1: optional i32 arrIndex,
  2: optional Image image,
  3: optional bool include1D,
  4: optional bool include2D,
  5: optional Quadrilateral quadrilateral
}

struct CodeAutoLearnResult {
  1: required ReturnType returnType,
  2: optional i16 percent,
  3: optional list<BarcodeResult> decodeResult,
  4: optional map<i32, string> paramResult
}

service DeviceService {
  StartServiceResultEnum StartDeviceService(1: string clientIp),
  oneway void EndDeviceService(),
  DeviceInfo GetDeviceGeneriaInfo(),
  DeviceNetEnvironment GetDeviceEnvironment(),
  ReturnType SetDeviceEnvironment(1: DeviceNetEnvironment env),
  JobVersion GetJobTemplateVersion(),
  ReturnType UploadPackage(1: PackageType pack),
  PackageType BackupPackage(),
  ReturnType UploadJobConfiguration(1: PackageType pack),
  PackageType BackupJobConfiguration(),
  JobType GetCurrentJob(),
  ReturnType SetCurrentJob(1: JobType job),
  ReturnType SetParameterByXML(1: string content, 2: i32 contengLength),
  bool StartNetAutoSet(),
  bool AbortNetAutoSet(),
  string GetStatistics(),
  string GetDiagnostics(),
  bool ResetStatistics(),
  bool ResetDiagnostics(),
  AcquireImageResult AcquireImage(1: i32 attIndex),
  ResultCollector GetImageAndResult(1: i32 attIndex),
  bool SetExtraImage(1: Image image),
  ImageDecodingResult GetResultOnExtraImage(1: i32 attIndex),
  bool SendImageAndResult(1: ResultCollector imageResult),
  bool HandshakeOnSwitchTriggerMode(1: bool switchon),
  ReturnType StartImageAutoLearn(1: StartImageAutolearnParameters param),
  ImageAutoLearnResult GetImageAutoLearnResult(),
  ReturnType StopImageAutoLearn(1: bool acceptResult),
  ReturnType StartCodeAutoLearnWithImage(1: StartCodeAutoLearnParameters param),
  CodeAutoLearnResult GetCodeAutoLearnResult(),
  ReturnType StopCodeAutoLearn(1: bool acceptResult),
  ReturnType StartSmartAutoLearn(1: StartSmartAutoLearnParameters param),
  SmartAutoLearnResult GetSmartAutoLearnResult(),
  ReturnType StopSmartAutoLearn(1: bool acceptResult),
  oneway void RestartDevice(),
  string GetTimestamp(),
  void SetTimeStamp(1: string timeStamp)
}
