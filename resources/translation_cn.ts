<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>FrmAbout</name>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>
     Product Name: Barcode Reader Rel:1.0.0.4 

     Description:  Device Configuration and Monitoring Program

     Copyright (C) QuillomarBeck. All rights reserved.</source>
        <translation>
     产品名称： Barcode Reader Rel:1.0.0.4 

     描述：  设备配置与监控程序

     版权所有 (C) QuillomarBeck。保留所有权利。</translation>
    </message>
</context>
<context>
    <name>FrmFTPDownload</name>
    <message>
        <source>FTP Download</source>
        <translation>FTP 下载</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>路径</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>图片</translation>
    </message>
    <message>
        <source>Picture is empty!</source>
        <translation>图片为空</translation>
    </message>
    <message>
        <source>Please empty the download folder first!</source>
        <translation>请先清空下载文件夹!</translation>
    </message>
    <message>
        <source>There already exists a file called %1 in the current directory.</source>
        <translation>已存在文件 %1 在当前文件夹中.</translation>
    </message>
    <message>
        <source>Unable to connect to the FTP server at %1. Please check that the host name is correct.</source>
        <translation>无法连接FTP服务器 %1. 请检测设备.</translation>
    </message>
    <message>
        <source>Unable to save the file %1: %2.</source>
        <translation>无法保存文件 %1: %2.</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>These pictures were not downloaded:
%1</source>
        <translation>以下图片未能下载:
%1</translation>
    </message>
    <message>
        <source>These names cannot be file names in the download folder: %1</source>
        <translation>这些名称不能用作下载文件夹中的文件名: %1</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Device Selection</source>
        <translation>设备选择</translation>
    </message>
    <message>
        <source>Online Devices</source>
        <translation>在线设备</translation>
    </message>
    <message>
        <source>    Selected Device Detail</source>
        <translation>    选中设备详情</translation>
    </message>
    <message>
        <source>    Task List</source>
        <translation>    任务列表</translation>
    </message>
    <message>
        <source>  Open Device Configuration</source>
        <translation>  打开设备配置</translation>
    </message>
    <message>
        <source>  Monitor Device</source>
        <translation>  监控设备</translation>
    </message>
    <message>
        <source>  Download Configuration To PC</source>
        <translation>  下载配置到电脑</translation>
    </message>
    <message>
        <source>  Update Configuration To Device</source>
        <translation>  更新配置到设备</translation>
    </message>
    <message>
        <source>Restore factory settings</source>
        <translation>恢复出厂设置</translation>
    </message>
    <message>
        <source>  Download Firmware To PC</source>
        <translation>  下载固件到电脑</translation>
    </message>
    <message>
        <source>  Update Firmware To Device</source>
        <translation>  更新固件到设备</translation>
    </message>
    <message>
        <source>Decode Statistics Data</source>
        <translation>解码统计数据</translation>
    </message>
    <message>
        <source>Received Decode Message</source>
        <translation>接收的解码信息</translation>
    </message>
    <message>
        <source>English</source>
        <translation>英文</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>User Guide</source>
        <translation>用户指南</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>configure ...</source>
        <translation>配置中 ...</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Application is already started!</source>
        <translation>程序已经启动！</translation>
    </message>
    <message>
        <source>Initialization failed</source>
        <translation>初始化失败</translation>
    </message>
    <message>
        <source>Application failed to initialize</source>
        <translation>程序初始化失败</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP地址</translation>
    </message>
    <message>
        <source>Device Name</source>
        <translation>设备名称</translation>
    </message>
    <message>
        <source>Device Model</source>
        <translation>设备型号</translation>
    </message>
    <message>
        <source>Firmware Version</source>
        <translation>固件版本</translation>
    </message>
    <message>
        <source>Boot Version</source>
        <translation>引导程序版本</translation>
    </message>
    <message>
        <source>Loader Version</source>
        <translation>加载程序版本</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>Save Configurations As </source>
        <translation>配置另存为 </translation>
    </message>
    <message>
        <source>Save Package As</source>
        <translation>固件包另存为</translation>
    </message>
    <message>
        <source>Load Configuration File From</source>
        <translation>加载配置文件</translation>
    </message>
    <message>
        <source>Load Package From</source>
        <translation>加载固件包</translation>
    </message>
    <message>
        <source>Save Images In</source>
        <translation>将图像保存在</translation>
    </message>
</context>
<context>
    <name>QFtp</name>
    <message>
        <source>Unknown error</source>
        <translation>未知错误</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>无法连接</translation>
    </message>
    <message>
        <source>Connected to host %1</source>
        <translation>连接到主机 %1</translation>
    </message>
    <message>
        <source>Host %1 not found</source>
        <translation>主机 %1 无法找到</translation>
    </message>
    <message>
        <source>Connection refused to host %1</source>
        <translation>主机连接拒绝 %1</translation>
    </message>
    <message>
        <source>Connection timed out to host %1</source>
        <translation>主机连接超时 %1</translation>
    </message>
    <message>
        <source>Connection refused for data connection</source>
        <translation>数据连接被拒绝</translation>
    </message>
    <message>
        <source>Connection closed by host %1</source>
        <translation>主机 %1 关闭了连接</translation>
    </message>
    <message>
        <source>Writing the downloaded data failed: %1</source>
        <translation>写入下载的数据失败: %1</translation>
    </message>
    <message>
        <source>The transfer ended after %1 of %2 bytes</source>
        <translation>传输在 %2 字节中的第 %1 字节处中断</translation>
    </message>
</context>
<context>
    <name>TaskRunner</name>
    <message>
        <source>Please wait</source>
        <translation>请稍候</translation>
    </message>
</context>
<context>
    <name>frame_deviceView</name>
    <message>
        <source>Frame</source>
        <translation>框架</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Edit Network Configuration&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;编辑网络配置&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;br/&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;br/&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Connect To Device&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;连接设备&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>enable log functionality.</source>
        <translation>启用日志功能。</translation>
    </message>
    <message>
        <source>set log level</source>
        <translation>设置日志级别</translation>
    </message>
</context>
<context>
    <name>model::DeviceManager</name>
    <message>
        <source>Synchronizing...</source>
        <translation>正在同步...</translation>
    </message>
    <message>
        <source>Succeed to update.</source>
        <translation>更新成功。</translation>
    </message>
    <message>
        <source>Succeed to update, Please reboot device!</source>
        <translation>更新成功，请重启设备！</translation>
    </message>
    <message>
        <source>Set Value Failed!</source>
        <translation>设置值失败！</translation>
    </message>
</context>
<context>
    <name>view::SettingsTreeBuilder</name>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
</context>
<context>
    <name>model::TaskManager</name>
    <message>
        <source>Failed to analyze template : %1 at (%2, %3)</source>
        <translation>模板解析失败：%1，位置 (%2, %3)</translation>
    </message>
    <message>
        <source>CodeAutoLearn</source>
        <translation>代码自学习</translation>
    </message>
    <message>
        <source>ImageAutoLearn</source>
        <translation>图像自动设置</translation>
    </message>
    <message>
        <source>SmartAutoLearn</source>
        <translation>条码自动示教</translation>
    </message>
</context>
<context>
    <name>view::ControlDeviceCard</name>
    <message>
        <source>IP:</source>
        <translation>IP：</translation>
    </message>
    <message>
        <source>Serial:</source>
        <translation>序列号：</translation>
    </message>
    <message>
        <source>MAC:</source>
        <translation>MAC：</translation>
    </message>
    <message>
        <source>Edit Network Configuration</source>
        <translation>编辑网络配置</translation>
    </message>
    <message>
        <source>Connect To Device</source>
        <translation>连接设备</translation>
    </message>
    <message>
        <source>Other devices are in use, please turn off other devices first</source>
        <translation>其他设备正在使用中，请先断开其他设备</translation>
    </message>
    <message>
        <source>Disconnect To Device</source>
        <translation>断开设备</translation>
    </message>
</context>
<context>
    <name>view::Mainform::Pimpl</name>
    <message>
        <source>Device Init...</source>
        <translation>设备初始化...</translation>
    </message>
    <message>
        <source>Image saving... (Path:</source>
        <translation>图像保存中... (路径:</translation>
    </message>
    <message>
        <source>Change Language</source>
        <translation>切换语言</translation>
    </message>
    <message>
        <source>TRIGGER MODE</source>
        <translation>触发模式</translation>
    </message>
    <message>
        <source>Go To Start</source>
        <translation>返回首页</translation>
    </message>
    <message>
        <source>Auto Find Device</source>
        <translation>自动查找设备</translation>
    </message>
    <message>
        <source>Manual Find Device</source>
        <translation>手动查找设备</translation>
    </message>
    <message>
        <source>Tool</source>
        <translation>工具</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Save Image Config</source>
        <translation>图像保存设置</translation>
    </message>
    <message>
        <source>FTP Download</source>
        <translation>FTP 下载</translation>
    </message>
    <message>
        <source>Single Start</source>
        <translation>单次触发</translation>
    </message>
    <message>
        <source>Cycle Start</source>
        <translation>连续触发</translation>
    </message>
    <message>
        <source>Basic Config</source>
        <translation>基础配置</translation>
    </message>
    <message>
        <source>Advanced Config</source>
        <translation>高级配置</translation>
    </message>
    <message>
        <source>Cycle Stop</source>
        <translation>停止连续触发</translation>
    </message>
    <message>
        <source>Stop &apos;Cycle Start&apos; First</source>
        <translation>请先停止“连续触发”</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>Disconnect device ...</source>
        <translation>正在断开设备...</translation>
    </message>
    <message>
        <source>Finding Devices...</source>
        <translation>正在查找设备...</translation>
    </message>
    <message>
        <source>Device is busy</source>
        <translation>设备忙</translation>
    </message>
    <message>
        <source>Please modify the network configuration</source>
        <translation>请修改网络配置</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Please configure device network and PC to same subnet.</source>
        <translation>请将设备网络和电脑配置在同一子网。</translation>
    </message>
    <message>
        <source>Failed to start device communication session, please try again!</source>
        <translation>启动设备通信会话失败，请重试！</translation>
    </message>
    <message>
        <source>Initialzing Devices...</source>
        <translation>正在初始化设备...</translation>
    </message>
    <message>
        <source>Device lost ...</source>
        <translation>设备已丢失...</translation>
    </message>
    <message>
        <source>Configuration file (*.config)</source>
        <translation>配置文件 (*.config)</translation>
    </message>
    <message>
        <source>Package file (*.package)</source>
        <translation>固件包文件 (*.package)</translation>
    </message>
    <message>
        <source>Downloading Configurations ...</source>
        <translation>正在下载配置...</translation>
    </message>
    <message>
        <source>Downloading Package ...</source>
        <translation>正在下载固件包...</translation>
    </message>
    <message>
        <source>Failed to download configuration file!</source>
        <translation>下载配置文件失败！</translation>
    </message>
    <message>
        <source>Failed to download firmware!</source>
        <translation>下载固件失败！</translation>
    </message>
    <message>
        <source>Failed to save configuration file, please check again!</source>
        <translation>保存配置文件失败，请检查后重试！</translation>
    </message>
    <message>
        <source>Failed to save firmware, please check again!</source>
        <translation>保存固件失败，请检查后重试！</translation>
    </message>
    <message>
        <source>BarcodeReader</source>
        <translation>BarcodeReader</translation>
    </message>
    <message>
        <source>BarcodeReader.config</source>
        <translation>BarcodeReader.config</translation>
    </message>
    <message>
        <source>BarcodeReader.package</source>
        <translation>BarcodeReader.package</translation>
    </message>
    <message>
        <source>Failed to open configuration file to read!</source>
        <translation>无法打开配置文件读取！</translation>
    </message>
    <message>
        <source>Failed to open firmware file to read!</source>
        <translation>无法打开固件文件读取！</translation>
    </message>
    <message>
        <source>Updating Configuration file ...</source>
        <translation>正在更新配置文件...</translation>
    </message>
    <message>
        <source>Update Package ...</source>
        <translation>正在更新固件包...</translation>
    </message>
    <message>
        <source>Failed to Update Configuration file, please try again!</source>
        <translation>更新配置文件失败，请重试！</translation>
    </message>
    <message>
        <source>Failed to Update firmware, please try again!</source>
        <translation>更新固件失败，请重试！</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>复位</translation>
    </message>
    <message>
        <source>Do you want to Restore Factory Setting?</source>
        <translation>是否恢复出厂设置？</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>no</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Reset ...</source>
        <translation>正在复位...</translation>
    </message>
    <message>
        <source>Failed to Reset, please try again!</source>
        <translation>复位失败，请重试！</translation>
    </message>
    <message>
        <source>Device Environment Configuration</source>
        <translation>设备网络配置</translation>
    </message>
    <message>
        <source>Please configure ip and gateway to same subnet.</source>
        <translation>请将IP和网关配置在同一子网。</translation>
    </message>
    <message>
        <source>Applying Changes ...</source>
        <translation>正在应用更改...</translation>
    </message>
    <message>
        <source>Failed to setup ethernet, please check network configuration and retry!</source>
        <translation>设置以太网失败，请检查网络配置后重试！</translation>
    </message>
    <message>
        <source>Finding Device...</source>
        <translation>正在查找设备...</translation>
    </message>
    <message>
        <source>Can not find device!</source>
        <translation>找不到设备！</translation>
    </message>
    <message>
        <source>Save Current Image</source>
        <translation>保存当前图像</translation>
    </message>
    <message>
        <source>Save Last %1 Images</source>
        <translation>保存最近 %1 张图像</translation>
    </message>
    <message>
        <source>Load Image To Device</source>
        <translation>加载图像到设备</translation>
    </message>
    <message>
        <source>Load Image From</source>
        <translation>加载图像</translation>
    </message>
    <message>
        <source>Images (*.bmp *.png *.jpg)</source>
        <translation>图像 (*.bmp *.png *.jpg)</translation>
    </message>
    <message>
        <source>Current Image is null</source>
        <translation>当前图像为空</translation>
    </message>
    <message>
        <source>Please grab the image and try again! </source>
        <translation>请采集图像后重试！ </translation>
    </message>
    <message>
        <source>Save Images In</source>
        <translation>图像保存到</translation>
    </message>
    <message>
        <source>Save Image As</source>
        <translation>图像另存为</translation>
    </message>
    <message>
        <source>Cannot save the image to %1</source>
        <translation>无法保存图像到 %1</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清空</translation>
    </message>
    <message>
        <source>Total Time Cost : %1 ms
</source>
        <translation>总耗时 : %1 ms
</translation>
    </message>
    <message>
        <source>Image saving failed (Path:%1)</source>
        <translation>图像保存失败 (路径:%1)</translation>
    </message>
    <message>
        <source>Cycle Stop ...</source>
        <translation>循环停止中 ...</translation>
    </message>
</context>
<context>
    <name>view::ProgressDialogEx</name>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Processing(%1) failed try again!  <byte value="xd"/>
</source>
        <translation>处理(%1)失败，请重试！  <byte value="xd"/>
</translation>
    </message>
</context>
<context>
    <name>view::TaskTextBox</name>
    <message>
        <source>Available Value Range[%1 , %2]</source>
        <translation>可用值范围[%1 , %2]</translation>
    </message>
</context>
<context>
    <name>FrmAsciiBoard</name>
    <message>
        <source>Ascii</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FrmOutputType</name>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>code_content</source>
        <translation>条码内容</translation>
    </message>
    <message>
        <source>code_type</source>
        <translation>条码类型</translation>
    </message>
    <message>
        <source>code_pos</source>
        <translation>条码位置</translation>
    </message>
    <message>
        <source>decode_length</source>
        <translation>解码内容长度</translation>
    </message>
    <message>
        <source>angle</source>
        <translation>角度</translation>
    </message>
</context>
<context>
    <name>frmTool</name>
    <message>
        <source>Tool</source>
        <translation>工具</translation>
    </message>
    <message>
        <source>Serial Port Tool</source>
        <translation>串口工具</translation>
    </message>
    <message>
        <source>Tcp Server Tool</source>
        <translation>TCP服务器工具</translation>
    </message>
    <message>
        <source>Tcp Client Tool</source>
        <translation>TCP客户端工具</translation>
    </message>
</context>
<context>
    <name>frmSerial</name>
    <message>
        <source>Time[%1] %2: %3</source>
        <translation>时间[%1] %2: %3</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Receive</source>
        <translation>接收</translation>
    </message>
    <message>
        <source>TX:%1</source>
        <translation>发:%1</translation>
    </message>
    <message>
        <source>RX:%1</source>
        <translation>收:%1</translation>
    </message>
    <message>
        <source>TX:0</source>
        <translation>发:0</translation>
    </message>
    <message>
        <source>RX:0</source>
        <translation>收:0</translation>
    </message>
    <message>
        <source>Hex Send</source>
        <translation>16进制发</translation>
    </message>
    <message>
        <source>Hex Recv</source>
        <translation>16进制收</translation>
    </message>
    <message>
        <source>Cycle</source>
        <translation>循环发</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>毫秒</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>SerialPort</source>
        <translation>串口</translation>
    </message>
    <message>
        <source>BaudRate</source>
        <translation>波特率</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止位</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>数据位</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>校验位</translation>
    </message>
    <message>
        <source>NONE</source>
        <translation>无</translation>
    </message>
    <message>
        <source>ODD</source>
        <translation>奇</translation>
    </message>
    <message>
        <source>EVEN</source>
        <translation>偶</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Open Serial Port error!!!  &#xd;
</source>
        <translation>打开串口错误!!!  
</translation>
    </message>
    <message>
        <source>The minimum interval of timed sending is 20ms&#xd;
</source>
        <translation>定时发送的最小间隔为20ms
</translation>
    </message>
    <message>
        <source>1000</source>
        <translation>1000</translation>
    </message>
    <message>
        <source>1200</source>
        <translation>1200</translation>
    </message>
    <message>
        <source>2400</source>
        <translation>2400</translation>
    </message>
    <message>
        <source>4800</source>
        <translation>4800</translation>
    </message>
    <message>
        <source>9600</source>
        <translation>9600</translation>
    </message>
    <message>
        <source>14400</source>
        <translation>14400</translation>
    </message>
    <message>
        <source>19200</source>
        <translation>19200</translation>
    </message>
    <message>
        <source>38400</source>
        <translation>38400</translation>
    </message>
    <message>
        <source>43000</source>
        <translation>43000</translation>
    </message>
    <message>
        <source>57600</source>
        <translation>57600</translation>
    </message>
    <message>
        <source>76800</source>
        <translation>76800</translation>
    </message>
    <message>
        <source>115200</source>
        <translation>115200</translation>
    </message>
    <message>
        <source>128000</source>
        <translation>128000</translation>
    </message>
    <message>
        <source>230400</source>
        <translation>230400</translation>
    </message>
    <message>
        <source>256000</source>
        <translation>256000</translation>
    </message>
    <message>
        <source>460800</source>
        <translation>460800</translation>
    </message>
    <message>
        <source>921600</source>
        <translation>921600</translation>
    </message>
    <message>
        <source>1382400</source>
        <translation>1382400</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>1.5</source>
        <translation>1.5</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>7</source>
        <translation>7</translation>
    </message>
    <message>
        <source>8</source>
        <translation>8</translation>
    </message>
</context>
<context>
    <name>frmTcpClient</name>
    <message>
        <source>Time[%1] %2: %3</source>
        <translation>时间[%1] %2: %3</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Receive</source>
        <translation>接收</translation>
    </message>
    <message>
        <source>TX:%1</source>
        <translation>发:%1</translation>
    </message>
    <message>
        <source>RX:%1</source>
        <translation>收:%1</translation>
    </message>
    <message>
        <source>TX:0</source>
        <translation>发:0</translation>
    </message>
    <message>
        <source>RX:0</source>
        <translation>收:0</translation>
    </message>
    <message>
        <source>Hex Send</source>
        <translation>16进制发</translation>
    </message>
    <message>
        <source>Hex Recv</source>
        <translation>16进制收</translation>
    </message>
    <message>
        <source>Cycle</source>
        <translation>循环发</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>毫秒</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>ServerIP</source>
        <translation>服务器IP</translation>
    </message>
    <message>
        <source>ServerPort</source>
        <translation>服务器端口</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开</translation>
    </message>
    <message>
        <source>Server connection </source>
        <translation>服务器连接</translation>
    </message>
    <message>
        <source>Server disconnected </source>
        <translation>服务器断连</translation>
    </message>
</context>
<context>
    <name>frmTcpServer</name>
    <message>
        <source>Time[%1] %2: %3</source>
        <translation>时间[%1] %2: %3</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Receive</source>
        <translation>接收</translation>
    </message>
    <message>
        <source>TX:%1</source>
        <translation>发:%1</translation>
    </message>
    <message>
        <source>RX:%1</source>
        <translation>收:%1</translation>
    </message>
    <message>
        <source>TX:0</source>
        <translation>发:0</translation>
    </message>
    <message>
        <source>RX:0</source>
        <translation>收:0</translation>
    </message>
    <message>
        <source>Hex Send</source>
        <translation>16进制发</translation>
    </message>
    <message>
        <source>Hex Recv</source>
        <translation>16进制收</translation>
    </message>
    <message>
        <source>Cycle</source>
        <translation>循环发</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>毫秒</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>ListenIP</source>
        <translation>监听IP</translation>
    </message>
    <message>
        <source>ListenPort</source>
        <translation>监听端口</translation>
    </message>
    <message>
        <source>Listen</source>
        <translation>监听</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Listen succeed</source>
        <translation>监听成功</translation>
    </message>
    <message>
        <source>Open Port error!!!  &#xd;
</source>
        <translation>端口打开错误!!!  
</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>服务端</translation>
    </message>
    <message>
        <source>Client</source>
        <translation>客户端</translation>
    </message>
    <message>
        <source>Clients</source>
        <translation>客户数</translation>
    </message>
    <message>
        <source>To all clients</source>
        <translation>所有客户</translation>
    </message>
    <message>
        <source>Shut down</source>
        <translation>断开</translation>
    </message>
    <message>
        <source>offline</source>
        <translation>离线</translation>
    </message>
</context>
<context>
    <name>TcpServer</name>
    <message>
        <source>Client online</source>
        <translation>客户端在线</translation>
    </message>
    <message>
        <source>Client offline</source>
        <translation>客户端离线</translation>
    </message>
</context>
<context>
    <name>view::DialogDeviceEnvConfig</name>
    <message>
        <source>Device Environment Configuration</source>
        <translation>设备网络配置</translation>
    </message>
    <message>
        <source>Ethernet Setting</source>
        <translation>以太网设置</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation>MAC地址</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP地址</translation>
    </message>
    <message>
        <source>Subnet Mask</source>
        <translation>子网掩码</translation>
    </message>
    <message>
        <source>Gateway Address</source>
        <translation>网关地址</translation>
    </message>
    <message>
        <source>DNS Address</source>
        <translation>DNS地址</translation>
    </message>
    <message>
        <source>Backup DNS Address</source>
        <translation>备用DNS地址</translation>
    </message>
    <message>
        <source>Subnet Address</source>
        <translation>子网地址</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>IP Address error!!!  &#xd;
</source>
        <translation>IP地址错误！！！  &#xd;
</translation>
    </message>
    <message>
        <source>Subnet Mask error!!!  &#xd;
</source>
        <translation>子网掩码错误！！！  &#xd;
</translation>
    </message>
    <message>
        <source>Gateway Address error!!!  &#xd;
</source>
        <translation>网关地址错误！！！  &#xd;
</translation>
    </message>
    <message>
        <source>DNS Address error!!!  &#xd;
</source>
        <translation>DNS地址错误！！！  &#xd;
</translation>
    </message>
    <message>
        <source>Backup DNS Address error!!!  &#xd;
</source>
        <translation>备用DNS地址错误！！！  &#xd;
</translation>
    </message>
</context>
<context>
    <name>frmEthernetDevice</name>
    <message>
        <source>Manual Find Device</source>
        <translation>手动查找设备</translation>
    </message>
    <message>
        <source>Ethernet Device</source>
        <translation>以太网设备</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>00000</source>
        <translation>00000</translation>
    </message>
    <message>
        <source>8848</source>
        <translation>8848</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>主机</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>查找</translation>
    </message>
</context>
<context>
    <name>view::TaskRoiBox</name>
    <message>
        <source>Available Value Range[%1 , %2]</source>
        <translation>可用值范围[%1 , %2]</translation>
    </message>
</context>
<context>
    <name>FrmCodeAutoLearn</name>
    <message>
        <source>CodeAutoLearn</source>
        <translation>条码自学习</translation>
    </message>
    <message>
        <source>Current Percent</source>
        <translation>当前进度</translation>
    </message>
    <message>
        <source>Decode Selections</source>
        <translation>解码选择</translation>
    </message>
    <message>
        <source>Decode Operations</source>
        <translation>解码操作</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Save Result</source>
        <translation>保存结果</translation>
    </message>
    <message>
        <source>Do you want to save current result?</source>
        <translation>是否保存当前结果？</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>no</source>
        <translation>否</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source> 1D Codes</source>
        <translation> 一维码</translation>
    </message>
    <message>
        <source> 2D Codes</source>
        <translation> 二维码</translation>
    </message>
    <message>
        <source>Code Auto Learn</source>
        <translation>条码自学习</translation>
    </message>
    <message>
        <source>Code Auto Learn Failed!</source>
        <translation>条码自学习失败！</translation>
    </message>
    <message>
        <source>Current Image is null</source>
        <translation>当前图像为空</translation>
    </message>
    <message>
        <source>Please load the image or grab the image and try again! </source>
        <translation>请加载图像或采集图像后重试！ </translation>
    </message>
</context>
<context>
    <name>FrmImageAutoLearn</name>
    <message>
        <source>ImageAutoLearn</source>
        <translation>图像自学习</translation>
    </message>
    <message>
        <source>Current Percent</source>
        <translation>当前进度</translation>
    </message>
    <message>
        <source>Decode Selections</source>
        <translation>解码选择</translation>
    </message>
    <message>
        <source>Decode Operations</source>
        <translation>解码操作</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Save Result</source>
        <translation>保存结果</translation>
    </message>
    <message>
        <source>Do you want to save current result?</source>
        <translation>是否保存当前结果？</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>no</source>
        <translation>否</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Image Auto Learn</source>
        <translation>图像自学习</translation>
    </message>
    <message>
        <source>Image Auto Learn Failed!</source>
        <translation>图像自学习失败！</translation>
    </message>
</context>
<context>
    <name>FrmImageSave</name>
    <message>
        <source>ImageSave</source>
        <translation>图像保存</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>启用</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Condition</source>
        <translation>条件</translation>
    </message>
    <message>
        <source>All Images</source>
        <translation>所有图像</translation>
    </message>
    <message>
        <source>Successfully Images</source>
        <translation>成功图像</translation>
    </message>
    <message>
        <source>Failed Images</source>
        <translation>失败图像</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>路径</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Save Images In</source>
        <translation>图像保存到</translation>
    </message>
</context>
<context>
    <name>FrmSmartAutoLearn</name>
    <message>
        <source>SmartAutoLearn</source>
        <translation>智能自学习</translation>
    </message>
    <message>
        <source>Current Percent</source>
        <translation>当前进度</translation>
    </message>
    <message>
        <source>Decode Selections</source>
        <translation>解码选择</translation>
    </message>
    <message>
        <source>Decode Operations</source>
        <translation>解码操作</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Save Result</source>
        <translation>保存结果</translation>
    </message>
    <message>
        <source>Do you want to save current result?</source>
        <translation>是否保存当前结果？</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>no</source>
        <translation>否</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source> 1D Codes</source>
        <translation> 一维码</translation>
    </message>
    <message>
        <source> 2D Codes</source>
        <translation> 二维码</translation>
    </message>
    <message>
        <source>Smart Auto Learn</source>
        <translation>智能自学习</translation>
    </message>
    <message>
        <source>Smart Auto Learn Failed!</source>
        <translation>智能自学习失败！</translation>
    </message>
</context>
<context>
    <name>ScrollImageWidget</name>
    <message>
        <source>Synchronizing...</source>
        <translation>同步中...</translation>
    </message>
    <message>
        <source>Synchronizing OK</source>
        <translation>同步完成</translation>
    </message>
</context>
<context>
    <name>frmSerial</name>
    <message>
        <source>&quot;%1&quot; not sent: position %2 is not a hexadecimal digit</source>
        <translation>&quot;%1&quot; 未发送：第%2个字符不是十六进制数字</translation>
    </message>
    <message>
        <source>&quot;%1&quot; not sent: the digit at position %2 has no partner</source>
        <translation>&quot;%1&quot; 未发送：第%2个字符的数字不成对</translation>
    </message>
    <message>
        <source>Sending skipped: %1 bytes are still unwritten</source>
        <translation>跳过发送：仍有%1字节未写出</translation>
    </message>
    <message>
        <source>The far end of the port hung up</source>
        <translation>串口对端已挂断</translation>
    </message>
</context>
<context>
    <name>frmTcpClient</name>
    <message>
        <source>&quot;%1&quot; not sent: position %2 is not a hexadecimal digit</source>
        <translation>&quot;%1&quot; 未发送：第%2个字符不是十六进制数字</translation>
    </message>
    <message>
        <source>&quot;%1&quot; not sent: the digit at position %2 has no partner</source>
        <translation>&quot;%1&quot; 未发送：第%2个字符的数字不成对</translation>
    </message>
    <message>
        <source>Sending skipped: %1 bytes are still unwritten</source>
        <translation>跳过发送：仍有%1字节未写出</translation>
    </message>
</context>
<context>
    <name>frmTcpServer</name>
    <message>
        <source>&quot;%1&quot; not sent: position %2 is not a hexadecimal digit</source>
        <translation>&quot;%1&quot; 未发送：第%2个字符不是十六进制数字</translation>
    </message>
    <message>
        <source>&quot;%1&quot; not sent: the digit at position %2 has no partner</source>
        <translation>&quot;%1&quot; 未发送：第%2个字符的数字不成对</translation>
    </message>
    <message>
        <source>Sending skipped: %1 bytes are still unwritten</source>
        <translation>跳过发送：仍有%1字节未写出</translation>
    </message>
</context>
<context>
    <name>view::Mainform::Pimpl</name>
    <message>
        <source>The file is too large: at most %1 MiB can be sent!</source>
        <translation>文件过大：最多只能发送 %1 MiB！</translation>
    </message>
    <message>
        <source>Image saving... (Path:%1) %2 images not saved</source>
        <translation>图像保存中... (路径:%1) %2 张图像未保存</translation>
    </message>
</context>
</TS>
