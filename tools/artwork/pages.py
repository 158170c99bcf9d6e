"""The text of the summary window's two pages, in Portuguese.

A no-break space (\\u00a0) holds together what must not part at a line end,
such as a number and its per cent sign.
"""

INTRODUCAO = [
    "Reduzir custos e aumentar os lucros são, hoje, os fatores que decidem o "
    "sucesso de uma confecção. Num mercado cada vez mais competitivo, alcançar "
    "esses objetivos exige a informatização de todo o processo produtivo, do "
    "desenvolvimento da coleção até o corte.",

    "Faça as contas: quanto representaria, a cada mês, uma economia de 3\u00a0% "
    "no consumo de tecido? Quanto tempo a sua equipe gasta diariamente na "
    "confecção de riscos e tentando lembrar encaixes já feitos ou moldes "
    "esquecidos na gaveta? E quanto tempo se consome na graduação dos moldes e "
    "na duplicação de uma coleção?",

    "Se essas perguntas fazem sentido para a sua empresa, chegou a hora de "
    "informatizar o departamento de modelagem e encaixe com o Zudodi CAD Têxtil, "
    "o sistema CAD/CAM de menor custo do mercado para confecções. Com ele, cada "
    "metro de tecido é aproveitado ao máximo, os riscos ficam prontos em minutos "
    "e todo o acervo de moldes e encaixes fica guardado e à mão sempre que for "
    "preciso.",

    "Não acredite apenas em nossas palavras: pergunte aos nossos clientes pelos "
    "resultados que alcançaram e venha ser um deles.",
]

FINALIDADE = [
    "O Zudodi CAD Têxtil tem por finalidade agilizar o departamento de modelagem "
    "e encaixe da confecção: reduz o tempo de desenvolvimento de uma coleção, "
    "garante o máximo aproveitamento do tecido e torna mais rápida a confecção "
    "dos riscos. O sistema divide-se em três aplicativos, cada um com nome "
    "próprio.",

    "Zudodi\u00a0Molde\u00a0\u2014 o aplicativo de modelagem. Nele se criam os "
    "moldes e se digitalizam as peças de moldes já existentes a partir de "
    "fotografias, com o auxílio de uma ferramenta fotográfica à parte. Em "
    "seguida, os moldes são graduados e recebem recortes, piques e demais "
    "detalhes.",

    "Zudodi\u00a0Encaixe\u00a0\u2014 o aplicativo de encaixe. Monta os riscos de "
    "forma automática ou manual, dispondo os moldes sobre o tecido escolhido "
    "para obter o melhor aproveitamento, e informa dados como o aproveitamento "
    "do tecido, o peso das peças e os comprimentos do risco.",

    "Zudodi\u00a0Custo\u00a0\u2014 o aplicativo de custos. A partir dos dados do "
    "encaixe e da ficha técnica do produto, calcula o preço de venda de cada "
    "produto da coleção.",

    "Os três aplicativos trabalham integrados: os moldes criados no Zudodi Molde "
    "seguem diretamente para o Zudodi Encaixe, e os dados de cada encaixe "
    "alimentam o Zudodi Custo, sem redigitação e sem erros.",
]
