<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>pexom::AboutDialog</name>
    <message>
        <source>About pexom</source>
        <translation>pexom について</translation>
    </message>
    <message>
        <source>pexom: a personal caching and filtering HTTP proxy</source>
        <translation>pexom: 個人用のキャッシュ・フィルタリング HTTP プロキシ</translation>
    </message>
    <message>
        <source>Copyright (c) the pexom developers, MIT licence</source>
        <translation>Copyright (c) pexom の開発者, MIT ライセンス</translation>
    </message>
    <message>
        <source>A proxy of your own, for your own desktop</source>
        <translation>自分のデスクトップのための、自分のプロキシ</translation>
    </message>
    <message>
        <source>pexom version %1</source>
        <translation>pexom バージョン %1</translation>
    </message>
</context>
<context>
    <name>pexom::AlertDialog</name>
    <message>
        <source>Disable</source>
        <translation>無効にする</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>有効にする</translation>
    </message>
    <message>
        <source>Detail...</source>
        <translation>詳細...</translation>
    </message>
    <message>
        <source>From now on, for addresses that begin with</source>
        <translation>今後、次で始まるアドレスでは</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>アドレス:</translation>
    </message>
    <message>
        <source>Ask me again.</source>
        <translation>次も確認する。</translation>
    </message>
    <message>
        <source>Always disable their scripts, without asking.</source>
        <translation>確認せずに常にスクリプトを無効にする。</translation>
    </message>
    <message>
        <source>Always enable their scripts, without asking.</source>
        <translation>確認せずに常にスクリプトを有効にする。</translation>
    </message>
    <message>
        <source>Unanswered, it is disabled in %1 s.</source>
        <translation>応答がなければ %1 秒後に無効にします。</translation>
    </message>
    <message>
        <source>Unanswered, it is enabled in %1 s.</source>
        <translation>応答がなければ %1 秒後に有効にします。</translation>
    </message>
    <message>
        <source>Question %1 of %2.</source>
        <translation>質問 %1 / %2。</translation>
    </message>
</context>
<context>
    <name>pexom::BasicPage</name>
    <message>
        <source>Basic</source>
        <translation>基本設定</translation>
    </message>
    <message>
        <source>Server port</source>
        <translation>ｻｰﾊﾞ ﾎﾟｰﾄ</translation>
    </message>
    <message>
        <source>Check the dial-up network connection</source>
        <translation>ﾀﾞｲﾔﾙｱｯﾌﾟﾈｯﾄﾜｰｸの接続をﾁｪｯｸする</translation>
    </message>
    <message>
        <source>Hide in the system tray when minimised</source>
        <translation>最小化したらﾀｽｸﾄﾚｲに格納する</translation>
    </message>
    <message>
        <source>Write a log file</source>
        <translation>ﾛｸﾞを記録する</translation>
    </message>
    <message>
        <source>Go through an upstream proxy server</source>
        <translation>上位ﾌﾟﾛｷｼｻｰﾊﾞを経由させる</translation>
    </message>
    <message>
        <source>The proxy server to go through</source>
        <translation>経由させるﾌﾟﾛｷｼｻｰﾊﾞの設定</translation>
    </message>
    <message>
        <source>Host name</source>
        <translation>ﾎｽﾄ名</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>ﾎﾟｰﾄ</translation>
    </message>
</context>
<context>
    <name>pexom::CaptureDialog</name>
    <message>
        <source>Add cache folder</source>
        <translation>キャッシュフォルダに追加</translation>
    </message>
    <message>
        <source>File in</source>
        <translation>保存するｷｬｯｼｭﾌｫﾙﾀﾞ No.</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>禁止</translation>
    </message>
    <message>
        <source>Cache %1</source>
        <translation>ﾌｫﾙﾀﾞ %1</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>ｷｬﾝｾﾙ</translation>
    </message>
</context>
<context>
    <name>pexom::DetailDialog</name>
    <message>
        <source>pexom</source>
        <translation>pexom</translation>
    </message>
</context>
<context>
    <name>pexom::FilterPage</name>
    <message>
        <source>Ads and scripts</source>
        <translation>広告ｶｯﾄ･ﾌｨﾙﾀﾘﾝｸﾞ</translation>
    </message>
    <message>
        <source>Ads</source>
        <translation>広告ｶｯﾄ</translation>
    </message>
    <message>
        <source>Unwanted scripts</source>
        <translation>望ましくないｽｸﾘﾌﾟﾄの検出</translation>
    </message>
    <message>
        <source>Refuse URLs that look like banners</source>
        <translation>ﾊﾞﾅｰと思われるURLにはｱｸｾｽしない</translation>
    </message>
    <message>
        <source>Detect unknown ActiveX objects</source>
        <translation>未知のActiveXの使用を検出する</translation>
    </message>
    <message>
        <source>Detect new windows (window.open)</source>
        <translation>新しい窓の作成 (window.open) を検出する</translation>
    </message>
    <message>
        <source>Detect automatic moves to another URL (Refresh)</source>
        <translation>別のURLへの自動移動 (Refresh) を検出する</translation>
    </message>
    <message>
        <source>When one is found</source>
        <translation>検出した時の処理</translation>
    </message>
    <message>
        <source>Disable without asking</source>
        <translation>問い合わせないで禁止する</translation>
    </message>
    <message>
        <source>Confirm in a dialog box</source>
        <translation>ﾀﾞｲｱﾛｸﾞﾎﾞｯｸｽで確認する</translation>
    </message>
    <message>
        <source>Stop pages from moving or resizing the window (fixer)</source>
        <translation>ページによるウィンドウの移動やサイズ変更を止める (fixer)</translation>
    </message>
</context>
<context>
    <name>pexom::HttpsTexts</name>
    <message>
        <source>no home folder for the CA</source>
        <translation>CA を置くホームフォルダがありません</translation>
    </message>
    <message>
        <source>certutil missing: the browsers cannot be checked</source>
        <translation>certutil がないためブラウザを確かめられません</translation>
    </message>
    <message>
        <source>CA not in the browsers</source>
        <translation>CA はブラウザに未登録</translation>
    </message>
    <message>
        <source>CA in %1 of %2 browser databases</source>
        <translation>CA はブラウザのデータベース %2 個のうち %1 個に登録済み</translation>
    </message>
    <message>
        <source>CA in the browsers</source>
        <translation>CA はブラウザに登録済み</translation>
    </message>
    <message>
        <source>HTTPS inspected</source>
        <translation>HTTPS を検査中</translation>
    </message>
    <message>
        <source>HTTPS not inspected: no usable CA</source>
        <translation>HTTPS は検査しません: 使える CA がありません</translation>
    </message>
    <message>
        <source>HTTPS not inspected</source>
        <translation>HTTPS は検査しません</translation>
    </message>
    <message>
        <source>Install the CA in the browsers</source>
        <translation>CA をブラウザに登録</translation>
    </message>
    <message>
        <source>Chromium and Firefox of this user will trust pexom&apos;s local CA for every site, so that pexom can look inside HTTPS when inspection is on. The CA was made on this machine and its key never leaves it. Add it to the browsers?</source>
        <translation>このユーザの Chromium と Firefox が、すべてのサイトについて pexom のローカル CA を信頼するようになり、検査がオンのとき pexom は HTTPS の中を見られます。CA はこのマシンで作られ、その鍵がマシンの外に出ることはありません。ブラウザに登録しますか?</translation>
    </message>
</context>
<context>
    <name>pexom::ListPage</name>
    <message>
        <source>Lists (proxy)</source>
        <translation>ﾘｽﾄ (ﾌﾟﾛｷｼ)</translation>
    </message>
    <message>
        <source>These lists apply only when an upstream proxy is used.</source>
        <translation>下記ﾘｽﾄは、上位ﾌﾟﾛｷｼｻｰﾊﾞを経由させる時だけ有効です。</translation>
    </message>
    <message>
        <source>Hosts reached without the upstream proxy</source>
        <translation>上位ﾌﾟﾛｷｼｻｰﾊﾞを経由させないﾎｽﾄ</translation>
    </message>
    <message>
        <source>Upstream proxy candidates for random choice</source>
        <translation>ﾗﾝﾀﾞﾑ選択時の上位ﾌﾟﾛｷｼｻｰﾊﾞの候補</translation>
    </message>
    <message>
        <source>Lists (cache 1)</source>
        <translation>ﾘｽﾄ (ｷｬｯｼｭ1)</translation>
    </message>
    <message>
        <source>These lists apply only while cache folders 1 and 2 are set.</source>
        <translation>下記ﾘｽﾄは、ｷｬｯｼｭﾌｫﾙﾀﾞ1・2を設定している時だけ有効です。</translation>
    </message>
    <message>
        <source>URLs kept in cache folder 1</source>
        <translation>ｷｬｯｼｭﾌｫﾙﾀﾞ1に保存するURL</translation>
    </message>
    <message>
        <source>URLs kept in cache folder 2</source>
        <translation>ｷｬｯｼｭﾌｫﾙﾀﾞ2に保存するURL</translation>
    </message>
    <message>
        <source>Lists (cache 2)</source>
        <translation>ﾘｽﾄ (ｷｬｯｼｭ2)</translation>
    </message>
    <message>
        <source>These lists apply only while cache folders 3 and 4 are set.</source>
        <translation>下記ﾘｽﾄは、ｷｬｯｼｭﾌｫﾙﾀﾞ3・4を設定している時だけ有効です。</translation>
    </message>
    <message>
        <source>URLs kept in cache folder 3</source>
        <translation>ｷｬｯｼｭﾌｫﾙﾀﾞ3に保存するURL</translation>
    </message>
    <message>
        <source>URLs kept in cache folder 4</source>
        <translation>ｷｬｯｼｭﾌｫﾙﾀﾞ4に保存するURL</translation>
    </message>
    <message>
        <source>Lists (filter)</source>
        <translation>ﾘｽﾄ (ﾌｨﾙﾀ)</translation>
    </message>
    <message>
        <source>These lists apply only when ActiveX or JavaScript is detected.</source>
        <translation>下記ﾘｽﾄは、ActiveXやJavaScriptを検出する時だけ有効です。</translation>
    </message>
    <message>
        <source>URLs whose scripts are allowed without asking (safe URLs)</source>
        <translation>問い合わせなしでｽｸﾘﾌﾟﾄを許可するURL（安全なURL）</translation>
    </message>
    <message>
        <source>URLs whose scripts are disabled without asking (dangerous URLs)</source>
        <translation>問い合わせなしでｽｸﾘﾌﾟﾄを禁止するURL（危険なURL）</translation>
    </message>
    <message>
        <source>Lists (other)</source>
        <translation>ﾘｽﾄ (その他)</translation>
    </message>
    <message>
        <source>The lower list applies only when ActiveX is detected.</source>
        <translation>下のﾘｽﾄは、ActiveXを検出する時だけ有効です。</translation>
    </message>
    <message>
        <source>URLs not to download (access refused)</source>
        <translation>ﾀﾞｳﾝﾛｰﾄﾞしない（ｱｸｾｽ禁止）URL</translation>
    </message>
    <message>
        <source>ActiveX class ids allowed to run without asking</source>
        <translation>問い合わせなしで実行を許可するActiveXのCLSID</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>HTTPS</source>
        <translation>HTTPS</translation>
    </message>
    <message>
        <source>pexom looks inside HTTPS only for servers it could verify, and only for browsers that trust its CA (File menu: Install the CA in the browsers). The browser then no longer checks the server itself. A change of the setting takes effect at the next start.</source>
        <translation>pexom が HTTPS の中を見るのは、検証できたサーバについて、pexom の CA を信頼するブラウザに対してだけです (ファイル メニュー: CA をブラウザに登録)。そのときブラウザ自身はサーバを確かめなくなります。設定の変更は次の起動から有効になります。</translation>
    </message>
    <message>
        <source>Hosts never inspected (banks, health, update and pinned services; *.example.com for a domain)</source>
        <translation>検査しないホスト (銀行、医療、更新やピン留めのサービス。ドメインには *.example.com)</translation>
    </message>
    <message>
        <source>Look inside HTTPS (inspection)</source>
        <translation>HTTPS の中を見る (検査)</translation>
    </message>
</context>
<context>
    <name>pexom::MainWindow</name>
    <message>
        <source>Dismiss</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Hide this hint until pexom starts again</source>
        <translation>次に pexom を起動するまでこの案内を隠します</translation>
    </message>
    <message>
        <source>To look inside them, tick &quot;Look inside HTTPS (inspection)&quot; on the HTTPS page of File → Setup..., start pexom again, then choose &quot;Install the CA in the browsers...&quot; in the File menu.</source>
        <translation>中を見るには、ファイル → 設定... の「HTTPS」ページで「HTTPS の中を見る (検査)」に印を付けて pexom を起動し直し、ファイル メニューの「CA をブラウザに登録...」を選んでください。</translation>
    </message>
    <message>
        <source>Add pexom&apos;s CA to the browsers with &quot;Install the CA in the browsers...&quot; in the File menu.</source>
        <translation>ファイル メニューの「CA をブラウザに登録...」で pexom の CA をブラウザに登録してください。</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Setup...</source>
        <translation>設定(&amp;S)...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>終了(&amp;X)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>編集(&amp;E)</translation>
    </message>
    <message>
        <source>Copy URL</source>
        <translation>URLをｺﾋﾟｰ</translation>
    </message>
    <message>
        <source>&amp;Access</source>
        <translation>アクセス(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Off line</source>
        <translation>オフライン(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Non-cache</source>
        <translation>キャッシュなし(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Upstream</source>
        <translation>上位プロキシ(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Randomize</source>
        <translation>ランダムに選ぶ(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>目次</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>バージョン情報...</translation>
    </message>
    <message>
        <source>Randomize</source>
        <translation>ランダムに選ぶ</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Sho&amp;w</source>
        <translation>表示(&amp;W)</translation>
    </message>
    <message>
        <source>Copy URL</source>
        <comment>URL popup</comment>
        <translation>URLをｺﾋﾟｰ</translation>
    </message>
    <message>
        <source>Cache &amp;%1</source>
        <comment>URL popup</comment>
        <translation>ﾌｫﾙﾀﾞ &amp;%1</translation>
    </message>
    <message>
        <source>Reject</source>
        <comment>URL popup</comment>
        <translation>拒否URL</translation>
    </message>
    <message>
        <source>Direct</source>
        <translation>直接</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>表示(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Statistics...</source>
        <translation>統計(&amp;S)...</translation>
    </message>
    <message>
        <source>&amp;Blocked...</source>
        <translation>ブロック一覧(&amp;B)...</translation>
    </message>
    <message>
        <source>Filter the log</source>
        <translation>ログを絞り込む</translation>
    </message>
    <message>
        <source>Open &amp;cache folder</source>
        <translation>キャッシュフォルダを開く(&amp;C)</translation>
    </message>
    <message>
        <source>Open &amp;log file</source>
        <translation>ログファイルを開く(&amp;L)</translation>
    </message>
    <message>
        <source>No cache folder is set (File → Setup...).</source>
        <translation>キャッシュフォルダが設定されていません (ファイル → 設定...)。</translation>
    </message>
    <message>
        <source>No log file is written: to keep one, tick &quot;Write a log file&quot; on the Basic page of the setup (File → Setup...).</source>
        <translation>ログファイルは書かれていません。書くには、設定 (ファイル → 設定...) の「基本設定」ページで「ﾛｸﾞを記録する」に印を付けてください。</translation>
    </message>
    <message>
        <source>Edit filtering URL list...</source>
        <translation>フィルタリングURLリストの編集...</translation>
    </message>
    <message>
        <source>Cache &amp;%1...</source>
        <translation>キャッシュ &amp;%1...</translation>
    </message>
    <message>
        <source>Reject...</source>
        <translation>拒否...</translation>
    </message>
    <message>
        <source>Edit cache URL list...</source>
        <translation>キャッシュURLリストの編集...</translation>
    </message>
    <message>
        <source>Edit proxy list...</source>
        <translation>プロキシリストの編集...</translation>
    </message>
    <message>
        <source>Setup...</source>
        <translation>設定...</translation>
    </message>
    <message>
        <source>&amp;About pexom...</source>
        <translation>pexom について(&amp;A)...</translation>
    </message>
    <message>
        <source>&amp;Install the CA in the browsers...</source>
        <translation>CA をブラウザに登録(&amp;I)...</translation>
    </message>
    <message>
        <source>&amp;Reload settings and lists</source>
        <translation>設定とリストを読み直す(&amp;R)</translation>
    </message>
</context>
<context>
    <name>pexom::OtherPage</name>
    <message>
        <source>Other</source>
        <translation>その他</translation>
    </message>
    <message>
        <source>Who may connect (security)</source>
        <translation>ｱｸｾｽ制限 (ｾｷｭﾘﾃｨ設定)</translation>
    </message>
    <message>
        <source>Only this computer (recommended)</source>
        <translation>自PCのｱｸｾｽだけを認める （推奨）</translation>
    </message>
    <message>
        <source>Only hosts of this network address</source>
        <translation>指定ﾈｯﾄﾜｰｸｱﾄﾞﾚｽのﾎｽﾄだけを認める</translation>
    </message>
    <message>
        <source>All hosts</source>
        <translation>全てのﾎｽﾄからのｱｸｾｽを認める</translation>
    </message>
    <message>
        <source>Cache folders</source>
        <translation>ｷｬｯｼｭﾌｫﾙﾀﾞの指定</translation>
    </message>
    <message>
        <source>Folder %1</source>
        <translation>ﾌｫﾙﾀﾞ %1</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>参照...</translation>
    </message>
    <message>
        <source>Cache folder: %1</source>
        <translation>キャッシュフォルダ: %1</translation>
    </message>
</context>
<context>
    <name>pexom::SetupDialog</name>
    <message>
        <source>pexom setup</source>
        <translation>pexom 設定</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>ｷｬﾝｾﾙ</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>ﾍﾙﾌﾟ</translation>
    </message>
</context>
<context>
    <name>pexom::BlockedDialog</name>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>refused (reject list)</source>
        <translation>拒否 (拒否リスト)</translation>
    </message>
    <message>
        <source>refused (banner rule)</source>
        <translation>拒否 (バナー規則)</translation>
    </message>
    <message>
        <source>window.open neutralised</source>
        <translation>window.open を無効化</translation>
    </message>
    <message>
        <source>refresh neutralised</source>
        <translation>リフレッシュを無効化</translation>
    </message>
    <message>
        <source>ActiveX neutralised</source>
        <translation>ActiveX を無効化</translation>
    </message>
    <message>
        <source>Blocked</source>
        <translation>ブロック一覧</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>時刻</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>What</source>
        <translation>内容</translation>
    </message>
    <message>
        <source>Rule</source>
        <translation>規則</translation>
    </message>
    <message>
        <source>&amp;Allow this site</source>
        <translation>このサイトを許可(&amp;A)</translation>
    </message>
    <message>
        <source>Always &amp;block</source>
        <translation>常にブロック(&amp;B)</translation>
    </message>
    <message>
        <source>Select a decision first.</source>
        <translation>先に項目を選んでください。</translation>
    </message>
</context>
<context>
    <name>pexom::StatisticsDialog</name>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Statistics since start</source>
        <translation>起動してからの統計</translation>
    </message>
    <message>
        <source>Requests:</source>
        <translation>リクエスト:</translation>
    </message>
    <message>
        <source>Answered from the cache:</source>
        <translation>キャッシュからの応答:</translation>
    </message>
    <message>
        <source>Bytes from the cache:</source>
        <translation>キャッシュから送ったバイト数:</translation>
    </message>
    <message>
        <source>Refused by the reject list:</source>
        <translation>拒否リストで拒否:</translation>
    </message>
    <message>
        <source>Refused by the banner rule:</source>
        <translation>バナーの規則で拒否:</translation>
    </message>
    <message>
        <source>ActiveX objects neutralised:</source>
        <translation>無効にした ActiveX:</translation>
    </message>
    <message>
        <source>window.open calls neutralised:</source>
        <translation>無効にした window.open:</translation>
    </message>
    <message>
        <source>Meta refreshes neutralised:</source>
        <translation>無効にしたメタリフレッシュ:</translation>
    </message>
    <message>
        <source>Errors:</source>
        <translation>エラー:</translation>
    </message>
</context>
<context>
    <name>pexom::StatusTexts</name>
    <message>
        <source>Off line</source>
        <translation>オフライン</translation>
    </message>
    <message>
        <source>Non-cache</source>
        <translation>キャッシュなし</translation>
    </message>
    <message>
        <source>On line</source>
        <translation>オンライン</translation>
    </message>
    <message>
        <source>random upstream proxies</source>
        <translation>上位プロキシをランダムに選択</translation>
    </message>
    <message>
        <source>direct</source>
        <translation>直接接続</translation>
    </message>
    <message>
        <source>via %1</source>
        <translation>%1 経由</translation>
    </message>
    <message>
        <source>detections on</source>
        <translation>検出オン</translation>
    </message>
    <message>
        <source>detections off</source>
        <translation>検出オフ</translation>
    </message>
    <message>
        <source>active connections: %1</source>
        <translation>接続中: %1</translation>
    </message>
    <message>
        <source>requests: %1</source>
        <translation>リクエスト: %1</translation>
    </message>
    <message>
        <source>from the cache: %1 (%2)</source>
        <translation>キャッシュから: %1 (%2)</translation>
    </message>
    <message>
        <source>refused: %1</source>
        <translation>拒否: %1</translation>
    </message>
    <message>
        <source>scripts neutralised: %1</source>
        <translation>無効にしたスクリプト: %1</translation>
    </message>
    <message>
        <source>errors: %1</source>
        <translation>エラー: %1</translation>
    </message>
</context>
<context>
    <name>pexom::QtDesktop</name>
    <message>
        <source>Cancel</source>
        <translation>ｷｬﾝｾﾙ</translation>
    </message>
</context>
</TS>
