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
</context>
<context>
    <name>model::TaskManager</name>
    <message>
        <source>Failed to analyze template : %1 at (%2, %3)</source>
        <translation>模板解析失败：%1，位置 (%2, %3)</translation>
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
</TS>
